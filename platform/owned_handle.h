#pragma once
// The owners of the Windows code's handles, one per kind, from one template:
// libraries, BSTRs, COM interface pointers, registry keys and kernel objects.
// The handle is given back when the owner goes; Put() gives back the old one
// before handing out its address, so filling an owner twice cannot leak.
// Critical sections are owned by platform::CriticalSection (portable, so in its
// own header, included here), held for a scope by platform::CriticalSectionLock.
// Windows build only.
#include <windows.h>
#include <oleauto.h>
#include <unknwn.h>

#include "platform/critical_section.h"

template <class Handle, void (*Close)(Handle)>
class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(Handle handle) : handle_(handle) {}
    ~OwnedHandle() { Reset(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    Handle Get() const { return handle_; }
    Handle operator->() const { return handle_; }  // interface pointers
    explicit operator bool() const { return handle_ != Handle{}; }

    // For an output parameter: gives back what is held and hands out the cleared slot.
    Handle* Put() {
        Reset();
        return &handle_;
    }

    // Gives the handle up without closing it: the caller closes it now.
    Handle Detach() {
        const Handle handle = handle_;
        handle_ = Handle{};
        return handle;
    }

    // Takes over `handle` (already owned by the caller) and gives back the old one.
    // The slot holds the new handle before the old one goes, so code that the
    // close runs never sees a handle on its way out.
    void Reset(Handle handle = Handle{}) {
        const Handle old = handle_;
        handle_ = handle;
        if (old != Handle{}) Close(old);
    }

private:
    Handle handle_{};
};

namespace owned_handle_detail {
inline void FreeLibraryHandle(HMODULE module) { FreeLibrary(module); }
inline void FreeBstr(BSTR text) { SysFreeString(text); }
inline void CloseRegistryKey(HKEY key) { RegCloseKey(key); }
inline void CloseKernelHandle(HANDLE handle) { CloseHandle(handle); }
template <class Interface>
void ReleaseInterface(Interface* pointer) {
    pointer->Release();
}
}  // namespace owned_handle_detail

// A library mapping (LoadLibraryW, LoadLibraryExW).
using OwnedLibrary = OwnedHandle<HMODULE, &owned_handle_detail::FreeLibraryHandle>;
using OwnedBstr = OwnedHandle<BSTR, &owned_handle_detail::FreeBstr>;
// An open key of the system registry (RegOpenKeyExW, RegCreateKeyExW).
using OwnedRegistryKey = OwnedHandle<HKEY, &owned_handle_detail::CloseRegistryKey>;
// A kernel object's handle that is null when there is none (processes, threads,
// events: CreateProcessW, CreateThread, CreateEventW; not CreateFileW's
// INVALID_HANDLE_VALUE).
using OwnedKernelHandle = OwnedHandle<HANDLE, &owned_handle_detail::CloseKernelHandle>;
// One reference on a COM interface pointer.
template <class Interface>
using OwnedInterface = OwnedHandle<Interface*, &owned_handle_detail::ReleaseInterface<Interface>>;
