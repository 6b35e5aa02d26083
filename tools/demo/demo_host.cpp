// pelmo_demo: a small host process that loads PelmoHelper.dll the way a browser
// does and prints what the module can show.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "localization/message_table.h"

namespace {

void Print(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &utf8[0], size, nullptr, nullptr);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

std::wstring Wide(const WideString& s) { return std::wstring(s.begin(), s.end()); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    const wchar_t* path = argc > 1 ? argv[1] : L"PelmoHelper.dll";
    HMODULE module = LoadLibraryW(path);
    if (module == nullptr) {
        Print(L"cannot load " + std::wstring(path) + L": error " + std::to_wstring(GetLastError()) + L"\n");
        return 1;
    }
    Print(L"loaded " + std::wstring(path) + L"\n");

    using CanUnloadNow = HRESULT(WINAPI*)();
    auto canUnload = reinterpret_cast<CanUnloadNow>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    if (canUnload == nullptr) {
        Print(L"DllCanUnloadNow is not exported\n");
        return 1;
    }
    const HRESULT answer = canUnload();
    Print(L"DllCanUnloadNow: " + std::wstring(answer == S_OK ? L"S_OK" : L"S_FALSE") + L"\n");

    // The message table as the module carries it.
    platform::SetResourceModule(module);
    bool ok = answer == S_OK;
    for (const char16_t* language : {u"ru", u"en"}) {
        MessageMap messages;
        const bool parsed = ParseMessageTable(kMessageTableResourceId, language, messages);
        ok = ok && parsed && messages.size() == 3;
        Print(L"message table for \"" + Wide(language) + L"\": " + (parsed ? L"parsed, " : L"FAILED, ") +
              std::to_wstring(messages.size()) + L" entries\n");
        for (const auto& [key, text] : messages) {
            if (!key.empty()) Print(L"  " + Wide(key) + L"\n    -> " + Wide(text) + L"\n");
        }
    }
    platform::SetResourceModule(nullptr);
    const BOOL freed = FreeLibrary(module);
    Print(std::wstring(L"unloaded: ") + (freed ? L"yes" : L"no") + L"\n");
    std::fflush(stdout);
    // End here: a crash of the runtime after the verdict must not change it.
    ExitProcess(ok && freed ? 0 : 1);
}
