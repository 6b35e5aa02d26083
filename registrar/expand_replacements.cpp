#include "registrar/expand_replacements.h"

#include "platform/allocation_failure.h"
#include "registrar/limit_reason.h"
#include "registrar/script_cursor.h"

namespace {

// The expanded text's room starts at twice the script's length and doubles
// whenever it is full.
class GrowingText {
public:
    GrowingText(WideString& out, std::size_t room) : out_(out), room_(room) {
        out_.reserve(room_);
    }
    void Append(const char16_t* units, std::size_t count) {
        // With room 6, 5 units held and 4 to add, one doubling to 12 is enough; a long value may
        // need several.
        while (out_.size() + count > room_) {
            room_ *= 2;
            out_.reserve(room_);
        }
        out_.append(units, count);
    }

private:
    WideString& out_;
    std::size_t room_;
};

std::size_t Length(const char16_t* text) {
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

}  // namespace

HResult ExpandReplacements(const char16_t* text, const ReplacementMap& map, WideString& expanded,
                           ExpansionMap* segments, ScriptDiagnostics* diagnostics) {
    expanded.clear();
    HResult result = kResultOk;
    std::size_t failedAt = 0;
    WideString reason;
    ScriptDiagnosticKind kind = ScriptDiagnosticKind::Other;
    WideString referenceName;
    result = platform::OnAllocationFailure(kResultOutOfMemory, [&]() -> HResult {
        std::size_t length = Length(text);
        GrowingText out(expanded, length == 0 ? 1 : 2 * length);
        auto mark = [&](std::size_t source, bool literal) {
            if (segments != nullptr) {
                segments->push_back(ExpansionSegment{expanded.size(), source, literal});
            }
        };
        if (segments != nullptr) segments->clear();
        mark(0, true);
        const char16_t* p = text;
        while (*p != 0) {
            if (*p != u'%') {
                const char16_t* next = NextCharacter(p);
                out.Append(p, static_cast<std::size_t>(next - p));
                p = next;
                continue;
            }
            std::size_t at = static_cast<std::size_t>(p - text);
            if (p[1] == u'%') {
                mark(at, false);
                out.Append(u"%", 1);
                p += 2;
                mark(at + 2, true);
                continue;
            }
            const char16_t* name = p + 1;
            const char16_t* end = name;
            while (*end != 0 && *end != u'%') end = NextCharacter(end);
            std::size_t nameLength = static_cast<std::size_t>(end - name);
            if (*end == 0) {
                result = kResultDispException;
                failedAt = at;
                if (diagnostics != nullptr) {
                    reason = u"reference %" + WideString(name, nameLength) + u" is not closed";
                }
                break;
            }
            if (nameLength > kMaxReferenceNameUnits) {
                result = kResultFail;
                failedAt = at;
                if (diagnostics != nullptr) {
                    static constexpr auto kNameTooLong =
                        LimitReason<kMaxReferenceNameUnits>(u"reference name longer than ", u" units");
                    reason = kNameTooLong.text;
                }
                break;
            }
            const WideString* value = map.Find(name, nameLength);
            if (value == nullptr) {
                result = kResultDispException;
                failedAt = at;
                if (diagnostics != nullptr) {
                    kind = ScriptDiagnosticKind::UndefinedReference;
                    referenceName.assign(name, nameLength);
                    reason = u"reference %" + referenceName + u"% is not defined";
                }
                break;
            }
            mark(at, false);
            out.Append(value->data(), value->size());
            p = end + 1;
            mark(static_cast<std::size_t>(p - text), true);
        }
        if (result == kResultOk) mark(length, true);  // the end of the text maps to the end of the script
        return result;
    });
    if (result == kResultOk) return kResultOk;
    WideString().swap(expanded);
    if (segments != nullptr) ExpansionMap().swap(*segments);
    // Out of memory anywhere: whatever reason was on its way is not the one.
    if (result == kResultOutOfMemory) {
        ScriptFailureRecorder::AtSource(diagnostics, 0, u"out of memory");
    } else if (!reason.empty()) {
        ScriptFailureRecorder::AtSource(diagnostics, failedAt, reason.c_str(), kind, referenceName.c_str());
    }
    return result;
}
