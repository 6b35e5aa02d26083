#pragma once
// One owner per handle kind, from one template: the handle is given back when
// the owner goes, and Put() gives back the old one before handing out its
// address, so filling an owner twice cannot leak.
#include <windows.h>
#include <oleauto.h>

template <class Handle, void (*Close)(Handle)>
class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(Handle handle) : handle_(handle) {}
    ~OwnedHandle() { Reset(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    Handle Get() const { return handle_; }
    explicit operator bool() const { return handle_ != Handle{}; }
    Handle* Put() {
        Reset();
        return &handle_;
    }
    void Reset() {
        if (handle_ != Handle{}) Close(handle_);
        handle_ = Handle{};
    }

private:
    Handle handle_{};
};

namespace owned_handle_detail {
inline void FreeLibraryHandle(HMODULE module) { FreeLibrary(module); }
inline void FreeBstr(BSTR text) { SysFreeString(text); }
template <class Interface>
void ReleaseInterface(Interface* pointer) {
    pointer->Release();
}
}  // namespace owned_handle_detail

// A library mapping (LoadLibraryW, LoadLibraryExW).
using OwnedLibrary = OwnedHandle<HMODULE, &owned_handle_detail::FreeLibraryHandle>;
using OwnedBstr = OwnedHandle<BSTR, &owned_handle_detail::FreeBstr>;
template <class Interface>
using OwnedInterface = OwnedHandle<Interface*, &owned_handle_detail::ReleaseInterface<Interface>>;
