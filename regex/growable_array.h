#pragma once
// The resizable array behind a compiled program and the matcher's backtracking
// stack. It grows by a fixed rule and never throws: a failed allocation leaves
// the array as it was and SetSize answers false.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "regex/growable_storage.h"

template <typename T>
class GrowableArray {
    static_assert(std::is_trivially_copyable<T>::value, "elements are copied as bytes");

public:
    T* data = nullptr;     // element storage
    size_t size = 0;       // elements in use
    size_t capacity = 0;   // elements allocated
    size_t growBy = 0;     // fixed growth step; 0 means automatic

    GrowableArray() = default;
    ~GrowableArray() { std::free(data); }
    GrowableArray(const GrowableArray&) = delete;
    GrowableArray& operator=(const GrowableArray&) = delete;

    // n = 0 frees the storage. n <= capacity only moves size (new elements are
    // not initialised). Beyond capacity: without storage the new capacity is
    // max(n, growBy); with storage it is max(n, capacity + step), where step is
    // growBy or, when that is 0, size / 8 held between 4 and 1,024.
    [[nodiscard]] bool SetSize(size_t n) {
        if (n == 0) {
            std::free(data);
            data = nullptr;
            size = 0;
            capacity = 0;
            return true;
        }
        if (n <= capacity) {
            size = n;
            return true;
        }
        size_t newCapacity;
        if (data == nullptr) {
            newCapacity = n > growBy ? n : growBy;
        } else {
            size_t step = growBy;
            if (step == 0) {
                step = size / 8;
                if (step < 4) step = 4;
                if (step > 1024) step = 1024;
            }
            newCapacity = capacity + step < capacity ? n : capacity + step;
            if (newCapacity < n) newCapacity = n;
        }
        if (newCapacity > SIZE_MAX / sizeof(T)) return false;
        T* grown = static_cast<T*>(ResizeGrowableStorage(data, newCapacity * sizeof(T)));
        if (grown == nullptr) return false;
        data = grown;
        capacity = newCapacity;
        size = n;
        return true;
    }

    T& operator[](size_t i) { return data[i]; }
    const T& operator[](size_t i) const { return data[i]; }
};
