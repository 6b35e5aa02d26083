#pragma once
// Records where a run failed and why, for tools; it never changes a result. A
// position in the expanded text is traced back to the script text: inside an
// inserted value it is the reference's opening `%`.
#include <cstddef>
#include <vector>

#include "platform/wide_string.h"
#include "registrar/script_diagnostics.h"

// A stretch of the expanded text and where it came from: copied unit for unit
// (literal) or produced by one reference or `%%` that starts at sourceStart.
struct ExpansionSegment {
    std::size_t expandedStart;
    std::size_t sourceStart;
    bool literal;
};
using ExpansionMap = std::vector<ExpansionSegment>;

using Kind = ScriptDiagnosticKind;

class ScriptFailureRecorder {
public:
    ScriptFailureRecorder() = default;
    ScriptFailureRecorder(ScriptDiagnostics* diagnostics, const char16_t* expanded,
                          const ExpansionMap* segments)
        : diagnostics_(diagnostics), expanded_(expanded), segments_(segments) {}

    bool Wanted() const { return diagnostics_ != nullptr && !diagnostics_->recorded; }

    // Keeps the first failure only. `at` points into the expanded text.
    void At(const char16_t* at, const char16_t* reason, Kind kind = Kind::Other);
    // Builds "`before`'`token`'`after`" as the reason; the token is the subject.
    void AtToken(const char16_t* at, const char16_t* before, const char16_t* token,
                 const char16_t* after, Kind kind = Kind::Other);

    // Warnings are all kept, in the order met, while no failure is recorded.
    void Warn(const char16_t* at, const char16_t* before, const char16_t* token,
              const char16_t* after, Kind kind);
    void Warn(const char16_t* at, const char16_t* reason, Kind kind, const char16_t* subject = u"");

    // After a failure inside the block whose '{' is at `openedAt`: when the
    // failure is the script's end, the innermost such block is kept with it.
    void InsideBlock(const char16_t* openedAt);

    // Where `at`, a position in the expanded text, stands in the script text.
    std::size_t SourceOffsetOf(const char16_t* at) const { return SourceOffset(at); }

    // A position already in the script text.
    static void AtSource(ScriptDiagnostics* diagnostics, std::size_t offset,
                         const char16_t* reason, Kind kind = Kind::Other,
                         const char16_t* subject = u"");

private:
    std::size_t SourceOffset(const char16_t* at) const;

    ScriptDiagnostics* diagnostics_ = nullptr;
    const char16_t* expanded_ = nullptr;
    const ExpansionMap* segments_ = nullptr;
};
