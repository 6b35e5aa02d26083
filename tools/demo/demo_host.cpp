// pelmo_demo: a small browser stand-in that uses the registered PelmoHelper.dll
// the way Internet Explorer uses a toolbar button's command target: create it by
// ProgID through COM, site it in a browser window, ask for the command's state,
// click it. The warning box is read back (and, with --handshake, held open while
// a screenshot is taken) and closed. Copied to a file named explorer.exe it
// plays the Windows Explorer stand-in, and its window and output say so.
//
// Usage: pelmo_demo.exe [--profile DIR] [--lang CODE] [--handshake DIR] [--hold MS]
//   --profile DIR    the user's profile for this run (HOMEDRIVE/HOMEPATH), where
//                    the companion application's settings file may say the language
//   --lang CODE      the language that settings file names: says so when the
//                    message table (the same bytes the module embeds) has no
//                    texts of its own for it, so the box shows English
//   --handshake DIR  when the box is open, write DIR\box-open.txt (the screen
//                    rectangle of the browser window and the box) and wait for
//                    DIR\shot-done before closing the box
//   --hold MS        keep the box open this long before closing it (default 1500)
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <objbase.h>
#include <ocidl.h>
#include <docobj.h>
#include <shlguid.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

#include "localization/language_column.h"
#include "localization/message_table.h"
#include "tools/demo/browser_site.h"

namespace {

constexpr wchar_t kCaption[] = L"Zolva Toolbar for Internet Explorer";
constexpr wchar_t kProgId[] = L"ToolBand.PelmoBtn";

// Which host this program plays: the Explorer stand-in when its own file is an
// explorer.exe (the test the module makes of its host), else the browser one.
struct HostRole {
    const wchar_t* title;   // the window's title, before the machine
    const wchar_t* window;  // what the output calls the window
};
const HostRole kBrowser = {L"Demo browser", L"the browser window"};
const HostRole kExplorer = {L"Windows Explorer stand-in", L"the Explorer window"};

const HostRole& ThisHostRole() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    CharLowerW(self);
    return std::wstring(self).find(L"explorer.exe") != std::wstring::npos ? kExplorer : kBrowser;
}

void Print(const std::wstring& text) {
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &utf8[0], size, nullptr, nullptr);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

std::wstring Hex(UINT_PTR value) {
    wchar_t buffer[32];
    swprintf(buffer, 32, L"0x%08lX", static_cast<unsigned long>(value));
    return buffer;
}

std::wstring Guid(REFGUID guid) {
    wchar_t buffer[64] = {};
    StringFromGUID2(guid, buffer, 64);
    return buffer;
}

[[noreturn]] void Finish(bool ok) {
    Print(ok ? L"demo: done\n" : L"demo: FAILED\n");
    // End here: a crash of the runtime after the verdict must not change it.
    ExitProcess(ok ? 0 : 1);
}

struct Options {
    std::wstring profile;
    std::wstring language;
    std::wstring handshake;
    DWORD holdMs = 1500;
};

// The browser's frame: a plain window with a line of text.
LRESULT CALLBACK BrowserWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT area;
        GetClientRect(window, &area);
        FillRect(dc, &area, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
        area.left += 16;
        area.top += 16;
        const std::wstring line = std::wstring(ThisHostRole().title) + L": the toolbar's button has just been clicked.";
        DrawTextW(dc, line.c_str(), -1, &area, DT_LEFT | DT_TOP);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The machine a loaded image was built for, from its own headers.
std::wstring ImageMachine(HMODULE module);

// Whether the message table gives `language` texts of its own, or the English ones.
void ReportLanguage(const std::wstring& language) {
    const auto* code = reinterpret_cast<const char16_t*>(language.c_str());
    MessageMap english, requested;
    if (!ParseMessageTable(kMessageTableResourceId, u"en", english) ||
        !ParseMessageTable(kMessageTableResourceId, code, requested)) {
        return;
    }
    if (!IsListedLanguage(code)) {
        Print(L"demo: '" + language + L"' is no language of the message table: the box shows English\n");
    } else if (language != L"en" && requested == english) {
        Print(L"demo: the message table has no '" + language + L"' texts: the box shows English\n");
    }
}

HWND CreateBrowserWindow() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = BrowserWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = L"PelmoDemoBrowser";
    RegisterClassW(&windowClass);
    // Top left and above the middle of the screen, clear of the box, which
    // appears centred on the screen: under wine with unmanaged windows a box that
    // covers its owner was seen to stay unpainted.
    const int width = std::min(720, GetSystemMetrics(SM_CXSCREEN) - 80);
    const int height = std::min(400, GetSystemMetrics(SM_CYSCREEN) / 2 - 100);
    // The title names the stand-in's machine, as a 32- or 64-bit host differs.
    const std::wstring title =
        std::wstring(ThisHostRole().title) + L" (" + ImageMachine(GetModuleHandleW(nullptr)) + L") - Zolva Toolbar";
    HWND window = CreateWindowExW(0, L"PelmoDemoBrowser", title.c_str(), WS_OVERLAPPEDWINDOW, 40, 20, width, height,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window != nullptr) {
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
    }
    return window;
}

std::wstring ImageMachine(HMODULE module) {
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    switch (nt->FileHeader.Machine) {
        case IMAGE_FILE_MACHINE_I386: return L"x86";
        case IMAGE_FILE_MACHINE_AMD64: return L"x64";
        default: return L"machine " + std::to_wstring(nt->FileHeader.Machine);
    }
}

// The module the object's code lives in (its first interface's table of
// methods is part of that module's image), with its path and machine.
std::wstring ObjectModule(IUnknown* object) {
    HMODULE module = nullptr;
    const void* methods = *reinterpret_cast<void* const*>(object);
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(methods), &module)) {
        return L"(unknown)";
    }
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    return std::wstring(path) + L" (" + ImageMachine(module) + L")";
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// From its own thread: finds the box, reports it, lets the screenshot be taken,
// closes it. Every wait is bounded.
void WatchBox(HWND browserWindow, const Options& options, bool* seen) {
    HWND box = nullptr;
    for (int i = 0; i < 1500 && box == nullptr; ++i) {  // 30 s
        box = FindWindowW(L"#32770", kCaption);
        if (box != nullptr && !IsWindowVisible(box)) box = nullptr;
        if (box == nullptr) Sleep(20);
    }
    if (box == nullptr) {
        Print(L"  no warning box appeared\n");
        return;
    }
    *seen = true;
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    Print(L"  the warning box is open\n");
    Print(L"    caption: " + std::wstring(kCaption) + L"\n");
    Print(L"    text:    " + std::wstring(text) + L"\n");
    const HWND owner = GetWindow(box, GW_OWNER);
    Print(L"    owner:   " + Hex(reinterpret_cast<UINT_PTR>(owner)) +
          (owner == browserWindow ? L" (" : L" (not ") + ThisHostRole().window + L")\n");
    Sleep(500);  // let it paint
    if (!options.handshake.empty()) {
        RECT boxRect, browserRect;
        GetWindowRect(box, &boxRect);
        GetWindowRect(browserWindow, &browserRect);
        const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
        const LONG left = std::max(0L, std::min(boxRect.left, browserRect.left) - 8);
        const LONG top = std::max(0L, std::min(boxRect.top, browserRect.top) - 8);
        const LONG right = std::min(static_cast<LONG>(screenWidth), std::max(boxRect.right, browserRect.right) + 8);
        const LONG bottom = std::min(static_cast<LONG>(screenHeight), std::max(boxRect.bottom, browserRect.bottom) + 8);
        const std::string line = std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(right - left) +
                                 " " + std::to_string(bottom - top) + "\n";
        const std::wstring ready = options.handshake + L"\\box-open.txt";
        const std::wstring partial = ready + L".part";
        HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
            CloseHandle(file);
            MoveFileW(partial.c_str(), ready.c_str());
        }
        const std::wstring done = options.handshake + L"\\shot-done";
        for (int i = 0; i < 1500 && !FileExists(done); ++i) Sleep(20);  // 30 s
    }
    Sleep(options.holdMs);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::wstring name = argv[i];
        if (name == L"--profile") options.profile = argv[i + 1];
        if (name == L"--lang") options.language = argv[i + 1];
        if (name == L"--handshake") options.handshake = argv[i + 1];
        if (name == L"--hold") options.holdMs = static_cast<DWORD>(_wtoi(argv[i + 1]));
    }
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    Print(L"demo: host program " + std::wstring(self) + L" (" + ImageMachine(GetModuleHandleW(nullptr)) + L")" +
          (&ThisHostRole() == &kExplorer ? L", the Windows Explorer stand-in\n" : L", the browser stand-in\n"));
    if (!options.profile.empty() && options.profile.size() > 2) {
        // The companion application's settings live under the user's profile.
        SetEnvironmentVariableW(L"HOMEDRIVE", options.profile.substr(0, 2).c_str());
        SetEnvironmentVariableW(L"HOMEPATH", options.profile.substr(2).c_str());
        Print(L"demo: user profile " + options.profile + L"\n");
    }
    if (!options.language.empty()) ReportLanguage(options.language);

    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) Finish(false);
    CLSID clsid = {};
    HRESULT hr = CLSIDFromProgID(kProgId, &clsid);
    if (FAILED(hr)) {
        Print(L"demo: ProgID " + std::wstring(kProgId) + L" is not registered (" + Hex(static_cast<ULONG>(hr)) + L")\n");
        Finish(false);
    }
    Print(L"demo: ProgID " + std::wstring(kProgId) + L" -> " + Guid(clsid) + L"\n");
    IObjectWithSite* withSite = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IObjectWithSite,
                          reinterpret_cast<void**>(&withSite));
    if (FAILED(hr)) {
        Print(L"demo: CoCreateInstance failed (" + Hex(static_cast<ULONG>(hr)) + L")\n");
        Finish(false);
    }
    Print(L"demo: created the button through COM\n");
    Print(L"demo: its module " + ObjectModule(withSite) + L"\n");

    HWND browserWindow = CreateBrowserWindow();
    if (browserWindow == nullptr) {
        // The stand-in cannot play a browser without its window; say why, so a
        // caller can tell a display that failed from a button that failed.
        Print(L"demo: no window (error " + std::to_wstring(GetLastError()) + L"): the display is not usable\n");
        withSite->Release();
        Finish(false);
    }
    StandInBrowser browser(browserWindow);
    StandInSite site(&browser);
    withSite->SetSite(&site);
    Print(L"demo: sited it in " + std::wstring(ThisHostRole().window) + L" " +
          Hex(reinterpret_cast<UINT_PTR>(browserWindow)) + L"\n");

    IOleCommandTarget* target = nullptr;
    bool ok = SUCCEEDED(withSite->QueryInterface(IID_IOleCommandTarget, reinterpret_cast<void**>(&target)));
    if (ok) {
        OLECMD command = {0, 0};
        hr = target->QueryStatus(&CLSID_ToolbarExtButtons, 1, &command, nullptr);
        Print(L"demo: QueryStatus(CLSID_ToolbarExtButtons, command 0) -> " + Hex(static_cast<ULONG>(hr)) +
              L", state " + std::to_wstring(command.cmdf) +
              (command.cmdf == (OLECMDF_SUPPORTED | OLECMDF_ENABLED) ? L" (supported, enabled)\n" : L"\n"));
        ok = hr == S_OK && command.cmdf == (OLECMDF_SUPPORTED | OLECMDF_ENABLED);

        Print(L"demo: click: Exec(no group, command 0)\n");
        bool seen = false;
        std::thread watcher(WatchBox, browserWindow, std::cref(options), &seen);
        hr = target->Exec(nullptr, 0, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr);
        watcher.join();
        Print(L"demo: Exec returned " + Hex(static_cast<ULONG>(hr)) + L"\n");
        ok = ok && hr == S_OK && seen;
        target->Release();
    }
    withSite->SetSite(nullptr);
    withSite->Release();
    DestroyWindow(browserWindow);
    CoUninitialize();
    Finish(ok);
}
