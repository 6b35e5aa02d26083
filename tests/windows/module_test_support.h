#pragma once
// Helpers for the module's Windows tests: a scratch installation of the built
// DLL under a folder whose long name has a space, registry reads, and child
// processes with bounded waits.
#include <windows.h>
#include <oaidl.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "pelmo_identity.h"
#include "platform/owned_handle.h"
#include "tests/support/fake_unknown.h"
#include "tests/windows/loaded_module_support.h"

namespace module_test {

// The IDL's class, type library and interface, as GUIDs and as registry text.
constexpr wchar_t kClsid[] = PELMO_CLSID_PELMOBTN_TEXT;
constexpr wchar_t kLibid[] = PELMO_LIBID_PELMOHELPERLIB_TEXT;
constexpr wchar_t kIid[] = PELMO_IID_IPELMOBTN_TEXT;
constexpr CLSID kPelmoBtnClsid = PELMO_CLSID_PELMOBTN;
constexpr GUID kLibraryGuid = PELMO_LIBID_PELMOHELPERLIB;
constexpr IID kPelmoBtnIid = PELMO_IID_IPELMOBTN;
// The type library is built for the module's own platform, and registered
// under that platform's subkey of its version.
#ifdef _WIN64
constexpr SYSKIND kModuleSysKind = SYS_WIN64;
constexpr wchar_t kTypeLibPlatform[] = L"win64";
#else
constexpr SYSKIND kModuleSysKind = SYS_WIN32;
constexpr wchar_t kTypeLibPlatform[] = L"win32";
#endif

// The running test program and its folder (trailing backslash), where the built DLLs are.
inline std::wstring ProgramFolder();

// A scratch folder "<temp>\<name>" holding copies of built files; removed
// again (files and folder) when the object goes. The default name has a space,
// so its short form differs from it.
class ScratchInstall {
public:
    explicit ScratchInstall(const wchar_t* name = L"Pelmo Module Test");
    ~ScratchInstall();
    ScratchInstall(const ScratchInstall&) = delete;
    ScratchInstall& operator=(const ScratchInstall&) = delete;

    // Copies bin\<builtName> into the folder as <name>; its long path, or empty on failure.
    std::wstring Install(const wchar_t* builtName, const wchar_t* name);
    // Writes bytes as a file of the folder; its long path, or empty on failure.
    std::wstring WriteFile(const wchar_t* name, const std::vector<unsigned char>& bytes);
    const std::wstring& Folder() const { return folder_; }  // trailing backslash

private:
    std::wstring folder_;
    std::vector<std::wstring> files_;
};

inline std::wstring ProgramPath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

inline std::wstring ProgramFolder() {
    std::wstring path = ProgramPath();
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

inline ScratchInstall::ScratchInstall(const wchar_t* name) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + name + L"\\";
    CreateDirectoryW(folder_.c_str(), nullptr);
}

inline ScratchInstall::~ScratchInstall() {
    for (const std::wstring& file : files_) DeleteFileW(file.c_str());
    RemoveDirectoryW(folder_.c_str());
}

inline std::wstring ScratchInstall::Install(const wchar_t* builtName, const wchar_t* name) {
    const std::wstring target = folder_ + name;
    if (!CopyFileW((ProgramFolder() + builtName).c_str(), target.c_str(), FALSE)) return L"";
    files_.push_back(target);
    return target;
}

inline std::wstring ScratchInstall::WriteFile(const wchar_t* name, const std::vector<unsigned char>& bytes) {
    const std::wstring target = folder_ + name;
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return L"";
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    files_.push_back(target);
    return ok && written == bytes.size() ? target : L"";
}

inline std::wstring ShortPath(const std::wstring& path) {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(buffer) : L"";
}

inline bool KeyExists(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// A value under HKCR\`path`; a null name is the default value.
inline bool ReadValue(const std::wstring& path, const wchar_t* name, DWORD& type, std::wstring& text) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    wchar_t data[1024] = {};
    DWORD size = sizeof(data) - sizeof(wchar_t);
    const LONG error = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (error != ERROR_SUCCESS) return false;
    text.assign(data, size / sizeof(wchar_t));
    // REG_SZ data is stored with its terminating zero.
    if (!text.empty() && text.back() == L'\0') text.pop_back();
    return true;
}

namespace detail {

inline void DumpOpenKey(HKEY key, const std::wstring& prefix, std::vector<std::wstring>& lines) {
    for (DWORD i = 0;; ++i) {
        wchar_t name[512];
        DWORD nameLength = 512;
        BYTE data[2048];
        DWORD size = sizeof(data);
        DWORD type = 0;
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
        std::wstring line = prefix + L" [" + name + L"] type " + std::to_wstring(type) + L" =";
        for (DWORD b = 0; b < size; ++b) line += L" " + std::to_wstring(data[b]);
        lines.push_back(line);
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[512];
        DWORD nameLength = 512;
        if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        const std::wstring path = prefix + L"\\" + name;
        lines.push_back(path);
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
            DumpOpenKey(sub, path, lines);
            RegCloseKey(sub);
        }
    }
}

}  // namespace detail

// Every key and value under HKCR\`path` (or `root`\`path`), sorted, as text;
// empty when the key is missing.
inline std::wstring DumpKey(const std::wstring& path, HKEY root = HKEY_CLASSES_ROOT) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return L"";
    std::vector<std::wstring> lines{path};
    detail::DumpOpenKey(key, path, lines);
    RegCloseKey(key);
    std::sort(lines.begin() + 1, lines.end());
    std::wstring text;
    for (const std::wstring& line : lines) text += line + L"\n";
    return text;
}

// Deletes what a registration of the module can leave under HKCR (class, ProgIDs,
// type library and its interface); true when all of it is gone.
inline bool RemoveModuleKeys() {
    const std::wstring keys[] = {
        L"ToolBand.PelmoBtn.1", L"ToolBand.PelmoBtn", std::wstring(L"CLSID\\") + kClsid,
        std::wstring(L"TypeLib\\") + kLibid, std::wstring(L"Interface\\") + kIid,
    };
    bool gone = true;
    for (const std::wstring& key : keys) {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
        RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
        gone = gone && !KeyExists(key);
    }
    return gone;
}

// Runs a command line (with the variable `extraEnvName` set to 1 when given), waits at
// most `timeoutMs`; the exit code, or -1 when it could not start or did not end in time
// (which of the two, with the start's error or the time waited, goes to stderr, so a
// -1 in a test's failure can be told apart).
inline int RunProcess(const std::wstring& commandLine, DWORD timeoutMs, const wchar_t* extraEnvName = nullptr) {
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    if (extraEnvName != nullptr) SetEnvironmentVariableW(extraEnvName, L"1");
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                        &startup, &process);
    if (extraEnvName != nullptr) SetEnvironmentVariableW(extraEnvName, nullptr);
    if (!started) {
        std::fwprintf(stderr, L"RunProcess: could not start %ls (error %lu)\n", commandLine.c_str(), GetLastError());
        return -1;
    }
    const OwnedKernelHandle child(process.hProcess), childThread(process.hThread);
    int result = -1;
    const DWORD began = GetTickCount();
    if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0) {
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code)) result = static_cast<int>(code);
    } else {
        std::fwprintf(stderr, L"RunProcess: %ls still running after %lu ms, ended\n", commandLine.c_str(),
                      GetTickCount() - began);
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
    }
    return result;
}

// The bytes of a resource of a module file; empty when it has none.
inline std::vector<unsigned char> ResourceBytes(const std::wstring& file, const wchar_t* type, WORD id,
                                         WORD language) {
    std::vector<unsigned char> bytes;
    const OwnedLibrary module(LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!module) return bytes;
    HRSRC found = FindResourceExW(module.Get(), type, MAKEINTRESOURCEW(id), language);
    HGLOBAL loaded = found != nullptr ? LoadResource(module.Get(), found) : nullptr;
    const unsigned char* data = loaded != nullptr ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
    if (data != nullptr) bytes.assign(data, data + SizeofResource(module.Get(), found));
    return bytes;
}

}  // namespace module_test
