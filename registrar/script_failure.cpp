#include "registrar/script_failure.h"

#include <new>
#include <utility>

std::size_t ScriptFailureRecorder::SourceOffset(const char16_t* at) const {
    std::size_t offset = static_cast<std::size_t>(at - expanded_);
    if (segments_ == nullptr || segments_->empty()) return offset;
    // The last segment that starts at or before the offset.
    const ExpansionSegment* found = &segments_->front();
    for (const ExpansionSegment& segment : *segments_) {
        if (segment.expandedStart > offset) break;
        found = &segment;
    }
    return found->literal ? found->sourceStart + (offset - found->expandedStart)
                          : found->sourceStart;
}

void ScriptFailureRecorder::AtSource(ScriptDiagnostics* diagnostics, std::size_t offset,
                                     const WideString& reason) {
    if (diagnostics == nullptr || diagnostics->recorded) return;
    try {
        diagnostics->reason = reason;
        diagnostics->offset = offset;
        diagnostics->recorded = true;
    } catch (const std::bad_alloc&) {
        // Diagnostics are extra; the run's result stands on its own.
    }
}

void ScriptFailureRecorder::At(const char16_t* at, const WideString& reason) {
    if (!Wanted()) return;
    AtSource(diagnostics_, SourceOffset(at), reason);
}

void ScriptFailureRecorder::At(const char16_t* at, const char16_t* reason) {
    if (!Wanted()) return;
    try {
        At(at, WideString(reason));
    } catch (const std::bad_alloc&) {
    }
}

void ScriptFailureRecorder::AtToken(const char16_t* at, const char16_t* before,
                                    const char16_t* token, const char16_t* after) {
    if (!Wanted()) return;
    try {
        At(at, WideString(before) + u"'" + token + u"'" + after);
    } catch (const std::bad_alloc&) {
    }
}

void ScriptFailureRecorder::Warn(const char16_t* at, const char16_t* before,
                                 const char16_t* token, const char16_t* after) {
    if (!Wanted()) return;
    try {
        ScriptWarning warning;
        warning.offset = SourceOffset(at);
        warning.reason = WideString(before) + u"'" + token + u"'" + after;
        diagnostics_->warnings.push_back(std::move(warning));
    } catch (const std::bad_alloc&) {
        // Diagnostics are extra; the run's result stands on its own.
    }
}
