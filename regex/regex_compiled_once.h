#pragma once
// A fixed pattern compiled on its first use and kept for the life of the
// process, so a caller that searches with the same pattern again and again
// compiles it once. Searches on several threads share the compiled pattern
// (Search only reads it). Nothing is locked: a thread that finds no pattern
// yet compiles one of its own and publishes it unless another thread has
// published one first (then its own is freed), so threads that arrive together
// may compile more than once, and every caller gets the one kept. A compile
// that fails (memory ran out) is not kept: the next call tries again.
#include <atomic>
#include <cstdint>

#include "regex/regex_pattern.h"

class RegexCompiledOnce {
public:
    // source: zero-terminated, and must outlive this object.
    RegexCompiledOnce(const char16_t* source, std::int32_t caseSensitive)
        : source_(source), caseSensitive_(caseSensitive) {}
    ~RegexCompiledOnce();
    RegexCompiledOnce(const RegexCompiledOnce&) = delete;
    RegexCompiledOnce& operator=(const RegexCompiledOnce&) = delete;

    // The compiled pattern, or null when it could not be compiled this time.
    const RegexPattern* Get();

private:
    const char16_t* source_;
    std::int32_t caseSensitive_;
    std::atomic<RegexPattern*> pattern_{nullptr};  // complete once published, never replaced
};
