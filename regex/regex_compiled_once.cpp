#include "regex/regex_compiled_once.h"

#include <cstdlib>
#include <new>

namespace {

// From the C heap, like every array of the engine: the engine never calls
// operator new.
RegexPattern* NewPattern() {
    void* storage = std::malloc(sizeof(RegexPattern));
    return storage == nullptr ? nullptr : new (storage) RegexPattern;
}

void DeletePattern(RegexPattern* pattern) {
    if (pattern == nullptr) return;
    pattern->~RegexPattern();
    std::free(pattern);
}

}  // namespace

RegexCompiledOnce::~RegexCompiledOnce() { DeletePattern(pattern_.load(std::memory_order_acquire)); }

const RegexPattern* RegexCompiledOnce::Get() {
    // Acquire pairs with the release of the publishing exchange: a thread that
    // sees the pointer sees the whole program.
    RegexPattern* kept = pattern_.load(std::memory_order_acquire);
    if (kept != nullptr) return kept;
    RegexPattern* mine = NewPattern();
    if (mine == nullptr) return nullptr;
    if (mine->Compile(source_, caseSensitive_) != RegexStatus::Ok) {
        DeletePattern(mine);
        return nullptr;
    }
    if (pattern_.compare_exchange_strong(kept, mine, std::memory_order_acq_rel, std::memory_order_acquire)) {
        return mine;
    }
    DeletePattern(mine);  // another thread's pattern was published first
    return kept;
}
