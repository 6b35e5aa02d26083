#pragma once
// A DLL loaded for a test, held by the product's library owner, with its
// exports called by name: the one holder and export caller of the Windows tests.
#include <windows.h>

#include <string>

#include "platform/owned_handle.h"

namespace module_test {

class LoadedModule {
public:
    // LoadLibraryW of `file`; Loaded() says whether it loaded.
    explicit LoadedModule(const std::wstring& file) : module_(LoadLibraryW(file.c_str())) {}

    bool Loaded() const { return static_cast<bool>(module_); }
    HMODULE Handle() const { return module_.Get(); }

    // The export `name` as a function of type F, or null (also when nothing is loaded).
    template <typename F>
    F Export(const char* name) const {
        if (!module_) return nullptr;
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_.Get(), name)));
    }

    // Calls an export that takes nothing and answers an HRESULT (DllRegisterServer,
    // DllCanUnloadNow...): its result, E_NOTIMPL when the module lacks it, E_FAIL
    // when nothing is loaded.
    HRESULT Call(const char* name) const {
        if (!module_) return E_FAIL;
        const auto routine = Export<HRESULT(WINAPI*)()>(name);
        return routine != nullptr ? routine() : E_NOTIMPL;
    }

    // Unloads now and tells whether FreeLibrary succeeded; the holder is empty afterwards.
    bool Unload() {
        return module_ && FreeLibrary(module_.Detach()) != FALSE;
    }

private:
    OwnedLibrary module_;
};

// The lowest free thread-local storage index of the process: the same before a
// load of a module and after its unload, when the module gave back what it took.
inline DWORD LowestFreeTlsIndex() {
    const DWORD index = TlsAlloc();
    if (index != TLS_OUT_OF_INDEXES) TlsFree(index);
    return index;
}

}  // namespace module_test
