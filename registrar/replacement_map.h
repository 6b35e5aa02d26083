#pragma once
// The name/value pairs a script run substitutes for %NAME% references.
#include <cstddef>
#include <vector>

#include "platform/hresult.h"
#include "platform/wide_string.h"

struct ReplacementPair {
    WideString name;   // without the percent signs
    WideString value;  // inserted as it is
};

class ReplacementMap {
public:
    // Appends copies of both strings. E_OUTOFMEMORY when a copy or the growth
    // fails; the map then holds exactly the pairs it held before.
    [[nodiscard]] HResult Add(const char16_t* name, const char16_t* value);
    [[nodiscard]] HResult Add(const WideString& name, const WideString& value);

    // The value of the first pair added whose name equals `name` without regard
    // to case, or null.
    [[nodiscard]] const WideString* Find(const char16_t* name, std::size_t length) const;
    [[nodiscard]] const WideString* Find(const WideString& name) const;

    // Releases every pair; the map may be filled again.
    void Clear();

    std::size_t Size() const { return pairs_.size(); }
    std::size_t Room() const { return pairs_.capacity(); }
    const ReplacementPair& operator[](std::size_t i) const { return pairs_[i]; }

private:
    std::vector<ReplacementPair> pairs_;
};
