#pragma once
// Points a loaded module's import of one system routine at a stand-in, in the
// module's import address table: the module's own calls go to the stand-in,
// nobody else's. The tests' one way to watch or fail what the DLL asks the
// system for.
#include <windows.h>

#include <cstring>

namespace module_test {

// Points `module`'s import `routine` from `library` (a file name such as
// "advapi32.dll", any case) at `replacement`; returns what the slot held
// before, or null when the module imports no such routine (nothing changes).
inline void* PatchImport(HMODULE module, const char* library, const char* routine, void* replacement) {
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return nullptr;
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name != 0;
         ++entry) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + entry->Name), library) != 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), routine) != 0) continue;
            DWORD oldProtection = 0;
            if (!VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &oldProtection)) {
                return nullptr;
            }
            void* previous = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), oldProtection, &oldProtection);
            return previous;
        }
    }
    return nullptr;
}

// A routine's import pointed at a stand-in while it lives.
template <typename Routine>
class PatchedImport {
public:
    PatchedImport(HMODULE module, const char* library, const char* routine, Routine replacement)
        : module_(module), library_(library), routine_(routine),
          real_(reinterpret_cast<Routine>(PatchImport(module, library, routine, reinterpret_cast<void*>(replacement)))) {}
    ~PatchedImport() {
        if (real_ != nullptr) PatchImport(module_, library_, routine_, reinterpret_cast<void*>(real_));
    }
    PatchedImport(const PatchedImport&) = delete;
    PatchedImport& operator=(const PatchedImport&) = delete;

    // The routine the import pointed at before; null when there was no such import.
    Routine Real() const { return real_; }

private:
    HMODULE module_;
    const char* library_;
    const char* routine_;
    Routine real_;
};

}  // namespace module_test
