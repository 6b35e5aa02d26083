/*
 * Keeps name and value pairs in the order added and looks a name up by scanning from the front.
 * Add makes room before it stores, and turns a failed allocation into a result code.
 */
#include "registrar/replacement_map.h"

#include <utility>

#include "platform/allocation_failure.h"
#include "platform/registry_names.h"

namespace {
constexpr std::size_t kFirstRoom = 10;
}

HResult ReplacementMap::Add(const WideString& name, const WideString& value) {
    return platform::OnAllocationFailure(kResultOutOfMemory, [&] {
        ReplacementPair pair{name, value};  // the copies, made before the list changes
        if (pairs_.size() == pairs_.capacity()) {
            // Room grows from 10 to 20 to 40 pairs. Growing moves the pairs, so a pointer Find
            // gave out earlier no longer holds.
            pairs_.reserve(pairs_.capacity() == 0 ? kFirstRoom : 2 * pairs_.capacity());
        }
        pairs_.push_back(std::move(pair));  // room is there: cannot fail
        return kResultOk;
    });
}

HResult ReplacementMap::Add(const char16_t* name, const char16_t* value) {
    // Guarded here too, because the two temporary strings are built before the inner Add starts.
    return platform::OnAllocationFailure(kResultOutOfMemory,
                                         [&] { return Add(WideString(name), WideString(value)); });
}

const WideString* ReplacementMap::Find(const char16_t* name, std::size_t length) const {
    for (const ReplacementPair& pair : pairs_) {
        if (platform::NamesEqualIgnoringCase(pair.name.data(), pair.name.size(), name, length)) {
            return &pair.value;
        }
    }
    return nullptr;
}

const WideString* ReplacementMap::Find(const WideString& name) const {
    return Find(name.data(), name.size());
}

// Swapping with an empty list gives the memory back, which clear() alone would not do.
void ReplacementMap::Clear() { std::vector<ReplacementPair>().swap(pairs_); }
