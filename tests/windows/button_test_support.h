#pragma once
// Shared pieces of the button tests: the warning box read back from the real
// dialog, plain top-level windows to own it, and the built module's class object.
#include <windows.h>
#include <ocidl.h>
#include <docobj.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "pelmo_identity.h"
#include "tests/support/fake_unknown.h"
#include "tests/windows/loaded_module_support.h"

namespace button_test {

constexpr wchar_t kCaption[] = L"Zolva Toolbar for Internet Explorer";
constexpr wchar_t kDisabledPluginText[] = L"If you see this message, you have disabled the helper object of the plugin!";
constexpr wchar_t kExplorerText[] = L"Zolva Toolbar for Internet Explorer doesn't work in Windows Explorer!";
// The Russian column of the shipped message table.
constexpr wchar_t kDisabledPluginTextRu[] =
    L"\x0412\x0441\x043f\x043e\x043c\x043e\x0433\x0430\x0442\x0435\x043b\x044c\x043d\x044b\x0439 "
    L"\x043e\x0431\x044a\x0435\x043a\x0442 \x0434\x043b\x044f \x0442\x0443\x043b\x0431\x0430\x0440\x0430 "
    L"\x043e\x0442\x043a\x043b\x044e\x0447\x0435\x043d \x0432 \x043d\x0430\x0441\x0442\x0440\x043e\x0439\x043a\x0430\x0445 "
    L"\x0431\x0440\x043e\x0443\x0437\x0435\x0440\x0430.";

// The German and Arabic columns: a language of each writing direction.
constexpr wchar_t kDisabledPluginTextDe[] =
    L"Wenn Sie diese Meldung sehen, haben Sie das Hilfsobjekt des Plug-ins deaktiviert!";
constexpr wchar_t kDisabledPluginTextAr[] =
    L"\x0625\x0630\x0627 \x0643\x0646\x062a \x062a\x0631\x0649 \x0647\x0630\x0647 "
    L"\x0627\x0644\x0631\x0633\x0627\x0644\x0629\x060c \x0641\x0642\x062f \x0642\x0645\x062a "
    L"\x0628\x062a\x0639\x0637\x064a\x0644 \x0627\x0644\x0643\x0627\x0626\x0646 "
    L"\x0627\x0644\x0645\x0633\x0627\x0639\x062f \x0644\x0644\x0645\x0643\x0648\x0651\x0646 "
    L"\x0627\x0644\x0625\x0636\x0627\x0641\x064a!";

// PelmoBtn, as the IDL names it.
constexpr CLSID kPelmoBtnClsid = PELMO_CLSID_PELMOBTN;
// The dual interface the type library declares for the class; the object refuses it.
constexpr IID kIPelmoBtnIid = PELMO_IID_IPELMOBTN;

// Whether windows can be shown at all: without a display (DISPLAY unset, or no
// X server behind it) wine creates no window. Probed once per program; the
// first test that needs a display then says so in one line, and every box test
// fails at once instead of waiting for a box that cannot appear.
inline bool DisplayUsable() {
    static const bool usable = [] {
        HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
        // A child program a test starts (to run one DISABLED_ case) stays
        // quiet: its parent has said it already.
        if (probe == nullptr && wcsstr(GetCommandLineW(), L"DISABLED_") == nullptr) {
            std::fputs("no usable display: the tests that show the box fail; run them under "
                       "scripts/with-display.sh PREFIX COMMAND...\n", stderr);
            std::fflush(stderr);
        }
        if (probe == nullptr) return false;
        DestroyWindow(probe);
        return true;
    }();
    return usable;
}

// What the watcher saw of the box.
struct ShownBox {
    bool shown = false;
    std::wstring text;
    HWND owner = nullptr;
    std::vector<int> buttons;  // control ids of the visible push buttons
    bool closed = false;       // gone after WM_COMMAND IDOK
    // The styles of the dialog and of its text control, as shown.
    LONG_PTR dialogExStyle = 0;
    LONG_PTR textStyle = 0;
    LONG_PTR textExStyle = 0;

    // Right-to-left reading on the dialog or on its text (MB_RTLREADING).
    bool ReadsRightToLeft() const { return ((dialogExStyle | textExStyle) & WS_EX_RTLREADING) != 0; }
    // Text aligned to the right (MB_RIGHT).
    bool AlignsRight() const { return (textStyle & SS_TYPEMASK) == SS_RIGHT; }
};

// From its own thread, waits (bounded) for the dialog with the product caption,
// reads it, and closes it with WM_COMMAND IDOK. `beforeClose`, when set, is
// waited on (bounded) before closing, so the test can act while the box is open.
class MessageBoxWatcher {
public:
    explicit MessageBoxWatcher(HANDLE beforeClose = nullptr, DWORD timeoutMs = 15000)
        : beforeClose_(beforeClose), timeoutMs_(timeoutMs), thread_([this] { Watch(); }) {}
    ~MessageBoxWatcher() {
        if (thread_.joinable()) thread_.join();
    }
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    ShownBox Wait() {
        if (thread_.joinable()) thread_.join();
        return box_;
    }

    // Stops looking for a box that has not appeared (for calls that must show none).
    ShownBox Cancel() {
        cancelled_ = true;
        return Wait();
    }

private:
    static BOOL CALLBACK CollectButton(HWND child, LPARAM param) {
        wchar_t className[32] = {};
        GetClassNameW(child, className, 32);
        if (lstrcmpiW(className, L"Button") == 0 && IsWindowVisible(child)) {
            reinterpret_cast<std::vector<int>*>(param)->push_back(GetDlgCtrlID(child));
        }
        return TRUE;
    }

    void Watch() {
        if (!DisplayUsable()) return;
        const ULONGLONG deadline = GetTickCount64() + timeoutMs_;
        HWND box = nullptr;
        while (GetTickCount64() < deadline && !cancelled_) {
            box = FindWindowW(L"#32770", kCaption);
            if (box != nullptr && IsWindowVisible(box)) break;
            box = nullptr;
            Sleep(20);
        }
        if (box == nullptr) return;
        box_.shown = true;
        wchar_t text[1024] = {};
        GetDlgItemTextW(box, 0xFFFF, text, 1024);
        box_.text = text;
        box_.owner = GetWindow(box, GW_OWNER);
        box_.dialogExStyle = GetWindowLongPtrW(box, GWL_EXSTYLE);
        const HWND textControl = GetDlgItem(box, 0xFFFF);
        box_.textStyle = GetWindowLongPtrW(textControl, GWL_STYLE);
        box_.textExStyle = GetWindowLongPtrW(textControl, GWL_EXSTYLE);
        EnumChildWindows(box, CollectButton, reinterpret_cast<LPARAM>(&box_.buttons));
        if (beforeClose_ != nullptr) WaitForSingleObject(beforeClose_, timeoutMs_);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        const ULONGLONG closeDeadline = GetTickCount64() + 5000;
        while (IsWindow(box) && GetTickCount64() < closeDeadline) Sleep(20);
        box_.closed = !IsWindow(box);
        if (!box_.closed) PostMessageW(box, WM_CLOSE, 0, 0);  // never leave the test hanging
    }

    HANDLE beforeClose_;
    DWORD timeoutMs_;
    std::atomic<bool> cancelled_{false};
    ShownBox box_;
    std::thread thread_;
};

// A plain top-level window, as a browser frame or an owner component would have.
class TopLevelWindow {
public:
    explicit TopLevelWindow(const wchar_t* title)
        : handle_(CreateWindowExW(0, L"STATIC", title, WS_OVERLAPPEDWINDOW, 10, 10, 320, 200, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr)) {}
    ~TopLevelWindow() {
        if (handle_ != nullptr) DestroyWindow(handle_);
    }
    TopLevelWindow(const TopLevelWindow&) = delete;
    TopLevelWindow& operator=(const TopLevelWindow&) = delete;
    HWND Get() const { return handle_; }

private:
    HWND handle_;
};

// Exec(null group, command) on the button while a watcher reads the box.
inline ShownBox ClickAndRead(IOleCommandTarget* target, DWORD command, HRESULT* result) {
    MessageBoxWatcher watcher;
    *result = target->Exec(nullptr, command, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr);
    return watcher.Wait();
}

// The built PelmoHelper.dll, loaded as a host loads it, and its class object.
class LoadedButtonModule {
public:
    LoadedButtonModule() {
        using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
        auto get = module_.Export<GetClassObject>("DllGetClassObject");
        if (get != nullptr) get(kPelmoBtnClsid, IID_IClassFactory, reinterpret_cast<void**>(factory_.Put()));
    }

    bool Ready() const { return static_cast<bool>(factory_); }
    HRESULT Create(REFIID iid, void** out) { return factory_->CreateInstance(nullptr, iid, out); }

private:
    // The factory goes before the module that serves it.
    module_test::LoadedModule module_{L"PelmoHelper.dll"};
    OwnedInterface<IClassFactory> factory_;
};

}  // namespace button_test
