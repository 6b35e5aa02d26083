#include "registrar/script_failure.h"

#include <utility>

#include "platform/allocation_failure.h"
#include "registrar/reason_text.h"
#include "registrar/script_cursor.h"

std::size_t ScriptFailureRecorder::SourceOffset(const char16_t* at) const {
    std::size_t offset = static_cast<std::size_t>(at - expanded_);
    // Without segments the offset in the expanded text is returned as it is.
    if (segments_ == nullptr || segments_->empty()) return offset;
    // The last segment that starts at or before the offset.
    const ExpansionSegment* found = &segments_->front();
    for (const ExpansionSegment& segment : *segments_) {
        // Stopping here relies on the segments being in ascending order of expandedStart.
        if (segment.expandedStart > offset) break;
        found = &segment;
    }
    // With X standing for 12, a%X%b expands to a12b, in segments starting at 0, 1 and 3. Offset 2
    // lies in the inserted value and gives 1, the opening percent sign; offset 3 is literal and
    // gives 4 + (3 - 3) = 4.
    return found->literal ? found->sourceStart + (offset - found->expandedStart)
                          : found->sourceStart;
}

namespace {

// Room for the longest token with the words around it.
using TokenReason = ReasonText<kTokenBufferUnits + 128>;

// Diagnostics are extra: when there is no memory for them they are dropped and
// the run's result stands on its own.
void RecordFirst(ScriptDiagnostics* diagnostics, std::size_t offset, const char16_t* reason, Kind kind,
                 const char16_t* subject) {
    if (diagnostics == nullptr || diagnostics->recorded) return;
    (void)platform::OnAllocationFailure(false, [&] {
        diagnostics->reason = reason;
        diagnostics->subject = subject;
        diagnostics->kind = kind;
        diagnostics->offset = offset;
        diagnostics->recorded = true;
        return true;
    });
}

}  // namespace

void ScriptFailureRecorder::AtSource(ScriptDiagnostics* diagnostics, std::size_t offset,
                                     const char16_t* reason, Kind kind, const char16_t* subject) {
    RecordFirst(diagnostics, offset, reason, kind, subject);
}

void ScriptFailureRecorder::At(const char16_t* at, const char16_t* reason, Kind kind) {
    if (!Wanted()) return;
    AtSource(diagnostics_, SourceOffset(at), reason, kind);
}

void ScriptFailureRecorder::AtToken(const char16_t* at, const char16_t* before,
                                    const char16_t* token, const char16_t* after, Kind kind) {
    if (!Wanted()) return;
    TokenReason reason;
    reason.Append(before).AppendQuoted(token).Append(after);
    RecordFirst(diagnostics_, SourceOffset(at), reason.c_str(), kind, token);
}

void ScriptFailureRecorder::Warn(const char16_t* at, const char16_t* before,
                                 const char16_t* token, const char16_t* after, Kind kind) {
    if (!Wanted()) return;
    TokenReason reason;
    reason.Append(before).AppendQuoted(token).Append(after);
    Warn(at, reason.c_str(), kind, token);
}

void ScriptFailureRecorder::Warn(const char16_t* at, const char16_t* reason, Kind kind,
                                 const char16_t* subject) {
    if (!Wanted()) return;
    (void)platform::OnAllocationFailure(false, [&] {
        ScriptWarning warning;
        warning.offset = SourceOffset(at);
        warning.reason = reason;
        warning.kind = kind;
        warning.subject = subject;
        diagnostics_->warnings.push_back(std::move(warning));
        return true;
    });
}

void ScriptFailureRecorder::InsideBlock(const char16_t* openedAt) {
    if (diagnostics_ == nullptr || !diagnostics_->recorded || diagnostics_->kind != Kind::ScriptEnds ||
        diagnostics_->inBlock) {
        return;
    }
    diagnostics_->inBlock = true;
    diagnostics_->blockOffset = SourceOffset(openedAt);
}
