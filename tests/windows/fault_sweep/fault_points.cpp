#include "tests/windows/fault_sweep/fault_points.h"

#include <oleauto.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tests/windows/import_patch.h"

namespace faults {
namespace {

volatile LONG g_armedFamily = -1;
volatile LONG g_target = 0;
volatile LONG g_seen = 0;
const char* volatile g_injected = nullptr;
void* volatile g_injectedFrom = nullptr;

// Counts a call of `family`; true when it is the armed Nth one.
bool Injects(Family family, const char* routine) {
    if (g_armedFamily != static_cast<LONG>(family)) return false;
    if (InterlockedIncrement(&g_seen) != g_target) return false;
    g_injected = routine;
    return true;
}

struct StandIn {
    const char* library;
    const char* routine;
    Family family;
    void* replacement;
    void** real;
};
std::vector<StandIn>& StandIns() {
    static std::vector<StandIn> all;
    return all;
}
struct Registration {
    Registration(const char* library, const char* routine, Family family, void* replacement, void** real) {
        StandIns().push_back({library, routine, family, replacement, real});
    }
};

#define PELMO_STAND_IN(FAMILY, LIBRARY, RET, CC, NAME, PARAMS, ARGS, FAILURE)                          \
    decltype(&::NAME) g_real##NAME = nullptr;                                                                  \
    RET CC StandIn##NAME PARAMS {                                                                              \
        if (Injects(Family::FAMILY, #NAME)) {                                                                  \
            g_injectedFrom = __builtin_return_address(0);                                                      \
            FAILURE;                                                                                           \
        }                                                                                                      \
        return g_real##NAME ARGS;                                                                              \
    }                                                                                                          \
    /* the stand-in's type is the routine's own: no conversion needed */                                     \
    [[maybe_unused]] constexpr decltype(&::NAME) kSameType##NAME = &StandIn##NAME;                              \
    const Registration g_registration##NAME{LIBRARY, #NAME, Family::FAMILY,                                   \
                                            reinterpret_cast<void*>(&StandIn##NAME),                            \
                                            reinterpret_cast<void**>(&g_real##NAME)};

#define PELMO_FAIL_WITH(ERROR, VALUE) \
    SetLastError(ERROR);              \
    return VALUE

// ---- the registry: each answers its error code ----
PELMO_STAND_IN(Registry, "advapi32.dll", LONG, WINAPI, RegCreateKeyExW,
               (HKEY k, LPCWSTR s, DWORD r, LPWSTR c, DWORD o, REGSAM m, LPSECURITY_ATTRIBUTES a, PHKEY out,
                LPDWORD d),
               (k, s, r, c, o, m, a, out, d), return ERROR_ACCESS_DENIED)
PELMO_STAND_IN(Registry, "advapi32.dll", LONG, WINAPI, RegOpenKeyExW,
               (HKEY k, LPCWSTR s, DWORD o, REGSAM m, PHKEY out), (k, s, o, m, out), return ERROR_ACCESS_DENIED)
PELMO_STAND_IN(Registry, "advapi32.dll", LONG, WINAPI, RegDeleteKeyW, (HKEY k, LPCWSTR s), (k, s),
               return ERROR_ACCESS_DENIED)
PELMO_STAND_IN(Registry, "advapi32.dll", LONG, WINAPI, RegDeleteTreeW, (HKEY k, LPCWSTR s), (k, s),
               return ERROR_ACCESS_DENIED)
PELMO_STAND_IN(Registry, "advapi32.dll", LONG, WINAPI, RegDeleteValueW, (HKEY k, LPCWSTR s), (k, s),
               return ERROR_ACCESS_DENIED)
PELMO_STAND_IN(Registry, "advapi32.dll", LONG, WINAPI, RegEnumKeyExW,
               (HKEY k, DWORD i, LPWSTR n, LPDWORD l, LPDWORD r, LPWSTR c, LPDWORD cl, PFILETIME t),
               (k, i, n, l, r, c, cl, t), return ERROR_ACCESS_DENIED)
PELMO_STAND_IN(Registry, "advapi32.dll", LONG, WINAPI, RegEnumValueW,
               (HKEY k, DWORD i, LPWSTR n, LPDWORD l, LPDWORD r, LPDWORD t, LPBYTE d, LPDWORD s),
               (k, i, n, l, r, t, d, s), return ERROR_ACCESS_DENIED)
PELMO_STAND_IN(Registry, "advapi32.dll", LONG, WINAPI, RegQueryInfoKeyW,
               (HKEY k, LPWSTR c, LPDWORD cl, LPDWORD r, LPDWORD sk, LPDWORD msk, LPDWORD mc, LPDWORD v, LPDWORD mvn,
                LPDWORD mvd, LPDWORD sd, PFILETIME t),
               (k, c, cl, r, sk, msk, mc, v, mvn, mvd, sd, t), return ERROR_ACCESS_DENIED)
PELMO_STAND_IN(Registry, "advapi32.dll", LONG, WINAPI, RegQueryValueExW,
               (HKEY k, LPCWSTR n, LPDWORD r, LPDWORD t, LPBYTE d, LPDWORD s), (k, n, r, t, d, s),
               return ERROR_ACCESS_DENIED)
PELMO_STAND_IN(Registry, "advapi32.dll", LONG, WINAPI, RegSetValueExW,
               (HKEY k, LPCWSTR n, DWORD r, DWORD t, const BYTE* d, DWORD s), (k, n, r, t, d, s),
               return ERROR_ACCESS_DENIED)
PELMO_STAND_IN(PredefinedKey, "advapi32.dll", LONG, WINAPI, RegOverridePredefKey, (HKEY k, HKEY n), (k, n),
               return ERROR_ACCESS_DENIED)

// ---- files ----
PELMO_STAND_IN(File, "kernel32.dll", HANDLE, WINAPI, CreateFileW,
               (LPCWSTR n, DWORD a, DWORD s, LPSECURITY_ATTRIBUTES sa, DWORD c, DWORD f, HANDLE t),
               (n, a, s, sa, c, f, t), PELMO_FAIL_WITH(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE))
PELMO_STAND_IN(File, "kernel32.dll", BOOL, WINAPI, ReadFile,
               (HANDLE h, LPVOID b, DWORD n, LPDWORD r, LPOVERLAPPED o), (h, b, n, r, o),
               PELMO_FAIL_WITH(ERROR_ACCESS_DENIED, FALSE))
PELMO_STAND_IN(File, "kernel32.dll", BOOL, WINAPI, GetFileSizeEx, (HANDLE h, PLARGE_INTEGER s), (h, s),
               PELMO_FAIL_WITH(ERROR_ACCESS_DENIED, FALSE))
PELMO_STAND_IN(File, "kernel32.dll", DWORD, WINAPI, GetFileType, (HANDLE h), (h),
               PELMO_FAIL_WITH(ERROR_INVALID_HANDLE, FILE_TYPE_UNKNOWN))
PELMO_STAND_IN(File, "kernel32.dll", DWORD, WINAPI, GetShortPathNameW, (LPCWSTR l, LPWSTR s, DWORD n),
               (l, s, n), PELMO_FAIL_WITH(ERROR_ACCESS_DENIED, 0))

// ---- allocation: the runtime's entry points (operator new ends in malloc) and BSTRs ----
PELMO_STAND_IN(Allocation, "msvcrt.dll", void*, __cdecl, malloc, (size_t n), (n),
               errno = ENOMEM; return nullptr)
PELMO_STAND_IN(Allocation, "msvcrt.dll", void*, __cdecl, calloc, (size_t n, size_t s), (n, s),
               errno = ENOMEM; return nullptr)
PELMO_STAND_IN(Allocation, "msvcrt.dll", void*, __cdecl, realloc, (void* p, size_t n), (p, n),
               errno = ENOMEM; return nullptr)
PELMO_STAND_IN(Allocation, "msvcrt.dll", char*, __cdecl, _strdup, (const char* s), (s),
               errno = ENOMEM; return nullptr)
PELMO_STAND_IN(Allocation, "oleaut32.dll", BSTR, WINAPI, SysAllocString, (const OLECHAR* s), (s),
               return nullptr)

// ---- type libraries (the per-user and removal routines: see GetProcAddress) ----
PELMO_STAND_IN(TypeLibrary, "oleaut32.dll", HRESULT, WINAPI, LoadTypeLib, (const OLECHAR* f, ITypeLib** t),
               (f, t), if (t != nullptr) *t = nullptr; return TYPE_E_CANTLOADLIBRARY)
PELMO_STAND_IN(TypeLibrary, "oleaut32.dll", HRESULT, WINAPI, RegisterTypeLib,
               (ITypeLib * t, OLECHAR* p, OLECHAR* h), (t, p, h), return TYPE_E_REGISTRYACCESS)

// ---- windows: the box is never shown here ----
int WINAPI RecordingMessageBox(HWND, LPCWSTR text, LPCWSTR, UINT) {
    ShownTexts().emplace_back(text != nullptr ? text : L"(null)");
    return IDOK;
}
int WINAPI StandInMessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style) {
    if (Injects(Family::Window, "MessageBoxW")) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return RecordingMessageBox(owner, text, caption, style);
}
void* g_unusedMessageBox = nullptr;
const Registration g_registrationMessageBoxW{"user32.dll", "MessageBoxW", Family::Window,
                                            reinterpret_cast<void*>(&StandInMessageBoxW), &g_unusedMessageBox};

// ---- libraries and modules ----
PELMO_STAND_IN(Library, "kernel32.dll", HMODULE, WINAPI, LoadLibraryW, (LPCWSTR f), (f),
               PELMO_FAIL_WITH(ERROR_MOD_NOT_FOUND, nullptr))
PELMO_STAND_IN(Library, "kernel32.dll", HMODULE, WINAPI, LoadLibraryExW, (LPCWSTR f, HANDLE h, DWORD o),
               (f, h, o), PELMO_FAIL_WITH(ERROR_MOD_NOT_FOUND, nullptr))
PELMO_STAND_IN(Library, "kernel32.dll", HMODULE, WINAPI, LoadLibraryA, (LPCSTR f), (f),
               PELMO_FAIL_WITH(ERROR_MOD_NOT_FOUND, nullptr))
PELMO_STAND_IN(Library, "kernel32.dll", DWORD, WINAPI, GetModuleFileNameW, (HMODULE m, LPWSTR f, DWORD n),
               (m, f, n), PELMO_FAIL_WITH(ERROR_ACCESS_DENIED, 0))
PELMO_STAND_IN(Library, "kernel32.dll", HMODULE, WINAPI, GetModuleHandleW, (LPCWSTR f), (f),
               PELMO_FAIL_WITH(ERROR_MOD_NOT_FOUND, nullptr))
PELMO_STAND_IN(Library, "kernel32.dll", HMODULE, WINAPI, GetModuleHandleA, (LPCSTR f), (f),
               PELMO_FAIL_WITH(ERROR_MOD_NOT_FOUND, nullptr))

// The automation routines the module looks up at run time, failed as the
// imported ones are.
using UnRegisterRoutine = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);
using RegisterRoutine = HRESULT(WINAPI*)(ITypeLib*, OLECHAR*, OLECHAR*);
RegisterRoutine g_realRegisterForUser = nullptr;
UnRegisterRoutine g_realUnRegister = nullptr, g_realUnRegisterForUser = nullptr;
HRESULT WINAPI StandInRegisterTypeLibForUser(ITypeLib* t, OLECHAR* p, OLECHAR* h) {
    if (Injects(Family::TypeLibrary, "RegisterTypeLibForUser")) return TYPE_E_REGISTRYACCESS;
    return g_realRegisterForUser(t, p, h);
}
HRESULT WINAPI StandInUnRegisterTypeLib(REFGUID g, WORD a, WORD b, LCID l, SYSKIND s) {
    if (Injects(Family::TypeLibrary, "UnRegisterTypeLib")) return TYPE_E_REGISTRYACCESS;
    return g_realUnRegister(g, a, b, l, s);
}
HRESULT WINAPI StandInUnRegisterTypeLibForUser(REFGUID g, WORD a, WORD b, LCID l, SYSKIND s) {
    if (Injects(Family::TypeLibrary, "UnRegisterTypeLibForUser")) return TYPE_E_REGISTRYACCESS;
    return g_realUnRegisterForUser(g, a, b, l, s);
}

decltype(&::GetProcAddress) g_realGetProcAddress = nullptr;
FARPROC WINAPI StandInGetProcAddress(HMODULE module, LPCSTR name) {
    if (Injects(Family::Library, "GetProcAddress")) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    const FARPROC found = g_realGetProcAddress(module, name);
    if (found == nullptr || reinterpret_cast<ULONG_PTR>(name) <= 0xFFFF) return found;
    const struct {
        const char* name;
        void** real;
        void* standIn;
    } automation[] = {
        {"RegisterTypeLibForUser", reinterpret_cast<void**>(&g_realRegisterForUser),
         reinterpret_cast<void*>(&StandInRegisterTypeLibForUser)},
        {"UnRegisterTypeLib", reinterpret_cast<void**>(&g_realUnRegister),
         reinterpret_cast<void*>(&StandInUnRegisterTypeLib)},
        {"UnRegisterTypeLibForUser", reinterpret_cast<void**>(&g_realUnRegisterForUser),
         reinterpret_cast<void*>(&StandInUnRegisterTypeLibForUser)},
    };
    for (const auto& routine : automation) {
        if (std::strcmp(name, routine.name) != 0) continue;
        *routine.real = reinterpret_cast<void*>(found);
        return reinterpret_cast<FARPROC>(routine.standIn);
    }
    return found;
}
const Registration g_registrationGetProcAddress{"kernel32.dll", "GetProcAddress", Family::Library,
                                               reinterpret_cast<void*>(&StandInGetProcAddress),
                                               reinterpret_cast<void**>(&g_realGetProcAddress)};

// ---- resources ----
PELMO_STAND_IN(Resource, "kernel32.dll", HRSRC, WINAPI, FindResourceW, (HMODULE m, LPCWSTR n, LPCWSTR t),
               (m, n, t), PELMO_FAIL_WITH(ERROR_RESOURCE_TYPE_NOT_FOUND, nullptr))
PELMO_STAND_IN(Resource, "kernel32.dll", HGLOBAL, WINAPI, LoadResource, (HMODULE m, HRSRC r), (m, r),
               PELMO_FAIL_WITH(ERROR_NOT_ENOUGH_MEMORY, nullptr))
PELMO_STAND_IN(Resource, "kernel32.dll", LPVOID, WINAPI, LockResource, (HGLOBAL r), (r), return nullptr)
PELMO_STAND_IN(Resource, "kernel32.dll", DWORD, WINAPI, SizeofResource, (HMODULE m, HRSRC r), (m, r),
               PELMO_FAIL_WITH(ERROR_RESOURCE_DATA_NOT_FOUND, 0))

// ---- text conversions ----
PELMO_STAND_IN(Text, "kernel32.dll", int, WINAPI, MultiByteToWideChar,
               (UINT c, DWORD f, LPCCH s, int n, LPWSTR w, int m), (c, f, s, n, w, m),
               PELMO_FAIL_WITH(ERROR_NO_UNICODE_TRANSLATION, 0))
PELMO_STAND_IN(Text, "kernel32.dll", DWORD, WINAPI, ExpandEnvironmentStringsW, (LPCWSTR s, LPWSTR d, DWORD n),
               (s, d, n), PELMO_FAIL_WITH(ERROR_NOT_ENOUGH_MEMORY, 0))
PELMO_STAND_IN(Text, "ole32.dll", int, WINAPI, StringFromGUID2, (REFGUID g, LPOLESTR s, int n), (g, s, n),
               return 0)
PELMO_STAND_IN(Text, "oleaut32.dll", HRESULT, WINAPI, VarUI4FromStr, (OLECHAR * s, LCID l, ULONG f, ULONG* o),
               (s, l, f, o), return E_OUTOFMEMORY)

// ---- the process ----
PELMO_STAND_IN(Process, "kernel32.dll", BOOL, WINAPI, IsWow64Process, (HANDLE p, PBOOL w), (p, w),
               PELMO_FAIL_WITH(ERROR_ACCESS_DENIED, FALSE))
PELMO_STAND_IN(Process, "kernel32.dll", HANDLE, WINAPI, OpenProcess, (DWORD a, BOOL i, DWORD p), (a, i, p),
               PELMO_FAIL_WITH(ERROR_ACCESS_DENIED, nullptr))
PELMO_STAND_IN(Process, "kernel32.dll", BOOL, WINAPI, DuplicateHandle,
               (HANDLE sp, HANDLE s, HANDLE tp, LPHANDLE t, DWORD a, BOOL i, DWORD o), (sp, s, tp, t, a, i, o),
               PELMO_FAIL_WITH(ERROR_ACCESS_DENIED, FALSE))

}  // namespace

const char* FamilyName(Family family) {
    static const char* const names[kFamilies] = {"registry", "RegOverridePredefKey", "files",     "allocation",
                                                 "type library", "window", "libraries", "resources",
                                                 "text", "process"};
    return names[static_cast<int>(family)];
}

std::vector<std::string> PatchModule(HMODULE module) {
    std::vector<std::string> missing;
    for (const StandIn& standIn : StandIns()) {
        void* previous = module_test::PatchImport(module, standIn.library, standIn.routine, standIn.replacement);
        if (previous == nullptr) {
            missing.push_back(standIn.routine);
            continue;
        }
        if (previous != standIn.replacement) *standIn.real = previous;
    }
    return missing;
}

void Arm(Family family, long n) {
    g_injected = nullptr;
    g_injectedFrom = nullptr;
    InterlockedExchange(&g_seen, 0);
    InterlockedExchange(&g_target, n);
    InterlockedExchange(&g_armedFamily, static_cast<LONG>(family));
}

const char* Disarm() {
    InterlockedExchange(&g_armedFamily, -1);
    return g_injected;
}

long CallsSeen() { return g_seen; }

void* InjectedFrom() { return g_injectedFrom; }

std::vector<std::wstring>& ShownTexts() {
    static std::vector<std::wstring> texts;
    return texts;
}

std::vector<std::string> Listing() {
    std::vector<std::string> lines;
    for (const StandIn& standIn : StandIns()) {
        lines.push_back(std::string(standIn.library) + "!" + standIn.routine + " (" + FamilyName(standIn.family) + ")");
    }
    return lines;
}

}  // namespace faults
