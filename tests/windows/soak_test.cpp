// Soak: the built module loaded by the COM runtime, two apartment threads with a
// button each, 10,000 create / SetSite / QueryStatus / Release cycles and 200
// clicks whose boxes a watcher closes. Afterwards the module may unload, the
// runtime unloads it, and the process's handles and private memory are back
// near where they were. Runs only as its own ctest test (PELMO_SOAK set).
#include <windows.h>
#include <docobj.h>
#include <shlguid.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/windows/button_test_support.h"
#include "tools/demo/browser_site.h"

namespace {

using button_test::kCaption;
using button_test::kDisabledPluginText;
using button_test::kPelmoBtnClsid;

// Together 2 x 5000 = 10,000 cycles and 2 x 100 = 200 clicks, which puts a click in every 50th
// cycle of a thread.
constexpr int kThreads = 2;
constexpr int kCyclesPerThread = 5000;
constexpr int kClicksPerThread = 100;
// Margins after the run: a handful of handles the platform may keep for
// itself, and less private memory than 64 bytes per cycle would leak.
constexpr DWORD kHandleMargin = 8;
// This is 655,360 bytes, about 65 for each of the 10,000 cycles. Changing the cycle counts changes
// how small a leak the test can notice.
constexpr SIZE_T kPrivateBytesMargin = 640 * 1024;

struct ProcessFigures {
    DWORD handles = 0;
    SIZE_T privateBytes = 0;
};

// Counted by the process itself, the same way on Windows and under wine (whose
// GetProcessHandleCount and private-usage counter answer 0): every handle value
// the process can query, and every committed private page.
ProcessFigures Measure() {
    ProcessFigures figures;
    // Handle values are multiples of 4, so this tries 32,767 candidates. The query fails for a
    // value that is not an open handle, and handles from 0x20000 up are not counted.
    for (ULONG_PTR value = 4; value < 0x20000; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++figures.handles;
    }
    MEMORY_BASIC_INFORMATION region{};
    // Each query describes a whole region and the next one starts at its end. The walk stops when
    // the query fails beyond the process's address space.
    for (const char* at = nullptr; VirtualQuery(at, &region, sizeof(region)) == sizeof(region);
         at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        // Mapped files and module images have other types and reserved memory is not committed, so
        // none of them count.
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) figures.privateBytes += region.RegionSize;
        // An end address that wraps round would restart the walk from low memory and never finish.
        if (static_cast<const char*>(region.BaseAddress) + region.RegionSize < at) break;
    }
    return figures;
}

// Travels through EnumWindows as the LPARAM: `thread` goes in, and `found` stays null until a
// window matches.
struct BoxSearch {
    DWORD thread;
    HWND found;
};

// The thread check keeps the two apartments apart, since both may show a box with the same caption
// at once. #32770 is the system's dialog class. Returning FALSE ends the enumeration at the first
// match.
BOOL CALLBACK FindBoxOfThread(HWND window, LPARAM param) {
    auto* s = reinterpret_cast<BoxSearch*>(param);
    wchar_t className[16] = {}, caption[64] = {};
    GetClassNameW(window, className, 16);
    GetWindowTextW(window, caption, 64);
    if (GetWindowThreadProcessId(window, nullptr) == s->thread && lstrcmpW(className, L"#32770") == 0 &&
        lstrcmpW(caption, kCaption) == 0 && IsWindowVisible(window)) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

// Closes the warning box that thread `owner` shows, once it is there (bounded).
bool CloseBoxOfThread(DWORD owner, std::wstring& text) {
    // Has to run on a thread other than `owner`, which is busy inside the box's modal loop until
    // the box closes.
    BoxSearch search{owner, nullptr};
    const ULONGLONG deadline = GetTickCount64() + 15000;
    while (search.found == nullptr && GetTickCount64() < deadline) {
        EnumWindows(FindBoxOfThread,
            reinterpret_cast<LPARAM>(&search));
        if (search.found == nullptr) Sleep(5);
    }
    if (search.found == nullptr) return false;
    // The text is read before the box is told to close, because the window is gone afterwards.
    wchar_t buffer[512] = {};
    GetDlgItemTextW(search.found, 0xFFFF, buffer, 512);
    text = buffer;
    // Posting returns at once and leaves the owner's modal loop to handle the OK, so the loop
    // below waits up to 5 seconds for the window to disappear.
    PostMessageW(search.found, WM_COMMAND, IDOK, 0);
    const ULONGLONG closeDeadline = GetTickCount64() + 5000;
    while (IsWindow(search.found) && GetTickCount64() < closeDeadline) Sleep(5);
    return !IsWindow(search.found);
}

// Each thread writes only its own result and the results are read after the join, so no lock is
// needed.
struct ThreadResult {
    int cycles = 0;
    int clicks = 0;
    int failures = 0;
    std::string firstFailure;
    // Counts every failure but keeps the text of the first, which is usually the cause of the
    // rest.
    void Fail(const std::string& what) {
        if (failures++ == 0) firstFailure = what;
    }
};

// One apartment: its own browser window, site and long-lived button.
void Apartment(int cycles, int clicks, ThreadResult& result) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return result.Fail("CoInitializeEx");
    {
        // The inner block destroys the window, browser and site before CoUninitialize, while the
        // apartment still exists.
        button_test::TopLevelWindow window(L"soak browser");
        StandInBrowser browser(window.Get());
        StandInSite site(&browser);
        IClassFactory* factory = nullptr;
        if (CoGetClassObject(kPelmoBtnClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)) != S_OK) {
            result.Fail("CoGetClassObject");
        } else {
            // This button lives through the whole loop and takes all the clicks, while the loop's
            // own buttons last one cycle each. A failure here sets `failures`, so the loop does
            // not start.
            IOleCommandTarget* clicked = nullptr;
            IObjectWithSite* clickedSite = nullptr;
            if (factory->CreateInstance(nullptr, IID_IObjectWithSite, reinterpret_cast<void**>(&clickedSite)) != S_OK ||
                clickedSite->SetSite(&site) != S_OK ||
                clickedSite->QueryInterface(IID_IOleCommandTarget, reinterpret_cast<void**>(&clicked)) != S_OK) {
                result.Fail("the clicked button");
            }
            // 5000 / 100 gives a click every 50 cycles, and the warm-up's 2 / 1 puts its click in
            // the second cycle. With no clicks, cycles + 1 is never reached and the division by
            // zero is avoided.
            const int clickEvery = clicks > 0 ? cycles / clicks : cycles + 1;
            for (int i = 0; i < cycles && result.failures == 0; ++i) {
                IObjectWithSite* button = nullptr;
                if (factory->CreateInstance(nullptr, IID_IObjectWithSite, reinterpret_cast<void**>(&button)) != S_OK) {
                    result.Fail("CreateInstance");
                    break;
                }
                IOleCommandTarget* target = nullptr;
                // The flags start at 0, so the expected pair can only come from QueryStatus.
                OLECMD command = {0, 0};
                if (button->SetSite(&site) != S_OK ||
                    button->QueryInterface(IID_IOleCommandTarget, reinterpret_cast<void**>(&target)) != S_OK ||
                    target->QueryStatus(&CLSID_ToolbarExtButtons, 1, &command, nullptr) != S_OK ||
                    command.cmdf != (OLECMDF_SUPPORTED | OLECMDF_ENABLED)) {
                    result.Fail("SetSite / QueryStatus in cycle " + std::to_string(i));
                }
                if (target != nullptr) target->Release();
                // Released without SetSite(nullptr), so the button itself has to give back its
                // site reference. The reference counts checked at the end would show one that was
                // kept.
                button->Release();
                ++result.cycles;
                if (clicked != nullptr && (i + 1) % clickEvery == 0 && result.clicks < clicks) {
                    std::wstring text;
                    std::atomic<bool> closed{false};
                    const DWORD me = GetCurrentThreadId();
                    // Exec does not return while the box is open, so the watcher must be running
                    // before the call. It writes `text` and `closed` by reference, and both are
                    // read only after the join.
                    std::thread watcher([&] { closed = CloseBoxOfThread(me, text); });
                    const HRESULT hr = clicked->Exec(nullptr, 0, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr);
                    watcher.join();
                    if (hr != S_OK || !closed || text != kDisabledPluginText) {
                        result.Fail("click " + std::to_string(result.clicks));
                    }
                    ++result.clicks;
                }
            }
            if (clicked != nullptr) clicked->Release();
            if (clickedSite != nullptr) {
                // The long-lived button gives up its site explicitly, before the reference counts
                // are checked.
                clickedSite->SetSite(nullptr);
                clickedSite->Release();
            }
            factory->Release();
        }
        if (site.refCount != 0 || browser.refCount != 0) result.Fail("the site or browser kept a reference");
    }
    CoUninitialize();
}

// std::thread copies its arguments, hence std::ref. Joining before the return keeps the caller's
// results alive for as long as the threads write to them.
void RunApartments(int cycles, int clicks, ThreadResult (&results)[kThreads]) {
    std::thread threads[kThreads];
    for (int t = 0; t < kThreads; ++t) {
        threads[t] = std::thread(Apartment, cycles, clicks, std::ref(results[t]));
    }
    for (std::thread& thread : threads) thread.join();
}

// Registers the module for the lifetime of the object, so that COM can find it by class ID. A
// failed ASSERT returns from the test body, and the destructor still unregisters.
class RegisteredModule {
public:
    RegisteredModule() { registered_ = Call("DllRegisterServer") == S_OK; }
    ~RegisteredModule() {
        if (registered_) Call("DllUnregisterServer");
    }
    // A copy would unregister the module a second time.
    RegisteredModule(const RegisteredModule&) = delete;
    RegisteredModule& operator=(const RegisteredModule&) = delete;
    bool Registered() const { return registered_; }

private:
    static HRESULT Call(const char* name) {
        return module_test::LoadedModule(L"PelmoHelper.dll").Call(name);
    }
    bool registered_ = false;
};

std::wstring ModulePath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    // Keeps the last backslash. If there is none, npos + 1 wraps to 0 and the bare file name
    // remains.
    return folder.substr(0, folder.find_last_of(L'\\') + 1) + L"PelmoHelper.dll";
}

TEST(Soak, TwoApartmentsManyButtonsAndClicksLeaveNothingBehind) {
    wchar_t flag[4] = {};
    // The result is 0 when the variable is missing. A value too long for the buffer gives the size
    // it needs, which still counts as set.
    if (GetEnvironmentVariableW(L"PELMO_SOAK", flag, 4) == 0) GTEST_SKIP() << "set PELMO_SOAK to run";
    const std::wstring dll = ModulePath();
    RegisteredModule registration;
    ASSERT_TRUE(registration.Registered());
    // Registration must not leave the module loaded, or the later checks would not show that the
    // COM runtime loads and unloads it.
    ASSERT_EQ(GetModuleHandleW(dll.c_str()), nullptr);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    // Loaded in this apartment, so the apartments that come and go do not take
    // the module with them; this reference is given up before the last checks.
    IClassFactory* held = nullptr;
    ASSERT_EQ(CoGetClassObject(kPelmoBtnClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&held)),
              S_OK);

    // Warm-up: whatever the platform sets up once per process (window classes,
    // the module's catalogue, COM's tables) is in place before the first figure.
    {
        // Two cycles and one click per thread take both the button path and the box path once.
        ThreadResult warmUp[kThreads];
        RunApartments(2, 1, warmUp);
        for (const ThreadResult& r : warmUp) ASSERT_EQ(r.failures, 0) << r.firstFailure;
    }
    // GetModuleHandleW adds no reference, so `server` does not keep the module loaded.
    HMODULE server = GetModuleHandleW(dll.c_str());
    ASSERT_NE(server, nullptr);
    auto canUnloadNow =
        reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(server, "DllCanUnloadNow")));
    ASSERT_NE(canUnloadNow, nullptr);
    EXPECT_EQ(canUnloadNow(), S_FALSE) << "the class object held here counts";
    const ProcessFigures before = Measure();
    const ULONGLONG start = GetTickCount64();

    ThreadResult results[kThreads];
    RunApartments(kCyclesPerThread, kClicksPerThread, results);
    int cycles = 0, clicks = 0;
    for (const ThreadResult& r : results) {
        EXPECT_EQ(r.failures, 0) << r.firstFailure;
        cycles += r.cycles;
        clicks += r.clicks;
    }
    EXPECT_EQ(cycles, kThreads * kCyclesPerThread);
    EXPECT_EQ(clicks, kThreads * kClicksPerThread);
    // `held` should be the only thing left that counts. If S_OK does not follow its release, a
    // button or another class object was leaked.
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    held->Release();
    EXPECT_EQ(canUnloadNow(), S_OK);
    // Taken before the module is unloaded, so both figures include it.
    const ProcessFigures after = Measure();
    std::printf("soak: %d cycles, %d clicks in %.1f s; handles %lu -> %lu, private bytes %lu -> %lu\n", cycles,
                clicks, (GetTickCount64() - start) / 1000.0, static_cast<unsigned long>(before.handles),
                static_cast<unsigned long>(after.handles), static_cast<unsigned long>(before.privateBytes),
                static_cast<unsigned long>(after.privateBytes));
    // If the counters answered 0 both times, the growth checks below would pass without measuring
    // anything.
    EXPECT_NE(before.handles, 0u) << "no handle count from the platform";
    EXPECT_NE(before.privateBytes, 0u) << "no private memory figure from the platform";
    EXPECT_LE(after.handles, before.handles + kHandleMargin);
    EXPECT_LE(after.privateBytes, before.privateBytes + kPrivateBytesMargin);

    // A delay of 0 asks for unloading now instead of after the usual wait. It comes after the last
    // use of `canUnloadNow`, which points into the module, and before CoUninitialize, which could
    // unload the module by itself.
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_EQ(GetModuleHandleW(dll.c_str()), nullptr) << "the runtime unloads the module";
    CoUninitialize();
}

}  // namespace
