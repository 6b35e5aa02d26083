/*
 * Turns a pointer into the expanded text into an offset in the script text and stores it with a
 * reason. At and AtToken lead through AtSource to RecordFirst, which keeps the first failure; Warn
 * appends to the list of warnings instead.
 */
#include "registrar/script_failure.h"

#include <utility>

#include "platform/allocation_failure.h"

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

// Diagnostics are extra: when there is no memory for them they are dropped and
// the run's result stands on its own.
template <typename Reason>
void RecordFirst(ScriptDiagnostics* diagnostics, std::size_t offset, const Reason& reason) {
    if (diagnostics == nullptr || diagnostics->recorded) return;
    (void)platform::OnAllocationFailure(false, [&] {
        // The copy that can run out of memory comes first and the flag last, so a failed copy
        // leaves the record open for a later failure.
        diagnostics->reason = reason;
        diagnostics->offset = offset;
        diagnostics->recorded = true;
        return true;
    });
}

}  // namespace

void ScriptFailureRecorder::AtSource(ScriptDiagnostics* diagnostics, std::size_t offset,
                                     const WideString& reason) {
    RecordFirst(diagnostics, offset, reason);
}

void ScriptFailureRecorder::AtSource(ScriptDiagnostics* diagnostics, std::size_t offset,
                                     const char16_t* reason) {
    RecordFirst(diagnostics, offset, reason);
}

void ScriptFailureRecorder::At(const char16_t* at, const WideString& reason) {
    if (!Wanted()) return;
    AtSource(diagnostics_, SourceOffset(at), reason);
}

void ScriptFailureRecorder::At(const char16_t* at, const char16_t* reason) {
    if (!Wanted()) return;
    AtSource(diagnostics_, SourceOffset(at), reason);
}

void ScriptFailureRecorder::AtToken(const char16_t* at, const char16_t* before,
                                    const char16_t* token, const char16_t* after) {
    if (!Wanted()) return;
    (void)platform::OnAllocationFailure(false, [&] {
        // Joining the strings allocates before At is entered, so it needs the guard around it.
        At(at, WideString(before) + u"'" + token + u"'" + after);
        return true;
    });
}

void ScriptFailureRecorder::Warn(const char16_t* at, const char16_t* before,
                                 const char16_t* token, const char16_t* after) {
    // Once a failure is recorded warnings are dropped, so a rollback walk after it adds none.
    if (!Wanted()) return;
    (void)platform::OnAllocationFailure(false, [&] {
        ScriptWarning warning;
        warning.offset = SourceOffset(at);
        warning.reason = WideString(before) + u"'" + token + u"'" + after;
        diagnostics_->warnings.push_back(std::move(warning));
        return true;
    });
}

void ScriptFailureRecorder::Warn(const char16_t* at, const char16_t* reason) {
    if (!Wanted()) return;
    (void)platform::OnAllocationFailure(false, [&] {
        ScriptWarning warning;
        warning.offset = SourceOffset(at);
        warning.reason = reason;
        diagnostics_->warnings.push_back(std::move(warning));
        return true;
    });
}
