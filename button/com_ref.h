#pragma once
// Owns one reference on a COM interface pointer and gives it back on every exit.
#include <unknwn.h>

template <class Interface>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() { Reset(); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    Interface* Get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

    // For an output parameter: releases what is held and hands out the cleared slot.
    Interface** Put() {
        Reset();
        return &pointer_;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    void Reset() {
        if (pointer_ != nullptr) {
            Interface* old = pointer_;
            pointer_ = nullptr;
            old->Release();
        }
    }

private:
    Interface* pointer_ = nullptr;
};
