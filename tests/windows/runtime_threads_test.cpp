// The shipped DLL's own thread services for the static runtime
// (module/runtime_threads.cpp): an exception thrown and caught inside the module
// gives the throwing thread the runtime's per-thread state, a fiber-local value
// with a destructor. That state goes when the thread ends while the module is
// loaded, and a thread that ends after the module was unloaded finds no
// destructor of the gone module to call (the process would end there).
// The module's first allocation on a chosen thread fails (its msvcrt import of
// malloc points at a stand-in), so SetSite throws and catches std::bad_alloc there.
#include <windows.h>
#include <ocidl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>

#include "platform/owned_handle.h"
#include "tests/windows/button_test_support.h"
#include "tests/windows/import_patch.h"
#include "tests/windows/loaded_module_support.h"
#include "tools/demo/browser_site.h"

namespace {

using MallocRoutine = void*(__cdecl*)(std::size_t);
MallocRoutine g_realMalloc = nullptr;
thread_local bool t_failNextAllocation = false;  // armed by the thread itself
std::atomic<int> g_failures{0};

// Fails the next allocation of a thread that armed it, once.
void* __cdecl FailingOnceMalloc(std::size_t size) {
    if (t_failNextAllocation) {
        t_failNextAllocation = false;
        ++g_failures;
        return nullptr;
    }
    return g_realMalloc(size);
}

struct SitingThread {
    IClassFactory* factory = nullptr;
    HANDLE sited = nullptr;    // set once the button was sited and released
    HANDLE mayEnd = nullptr;   // the thread ends once this is set (null: at once)
    HRESULT created = E_FAIL;
    HRESULT siteResult = E_FAIL;
};

DWORD WINAPI SiteWithFailingAllocation(void* parameter) {
    auto* work = static_cast<SitingThread*>(parameter);
    IObjectWithSite* button = nullptr;
    work->created = work->factory->CreateInstance(nullptr, IID_IObjectWithSite, reinterpret_cast<void**>(&button));
    if (SUCCEEDED(work->created)) {
        StandInBrowser browser(nullptr);
        StandInSite site(&browser);
        t_failNextAllocation = true;
        work->siteResult = button->SetSite(&site);
        t_failNextAllocation = false;
        button->SetSite(nullptr);
        button->Release();
    }
    SetEvent(work->sited);
    if (work->mayEnd != nullptr) WaitForSingleObject(work->mayEnd, 30000);
    return 0;
}

class RuntimeThreads : public ::testing::Test {
protected:
    // Loads the module with its malloc import pointed at the stand-in, and its class object.
    void Load() {
        dll_ = std::make_unique<module_test::LoadedModule>(L"" PELMO_DLL_PATH);
        ASSERT_TRUE(dll_->Loaded());
        // What the slot held before is the real malloc (no module code runs in between).
        void* const real =
            module_test::PatchImport(dll_->Handle(), "msvcrt.dll", "malloc", reinterpret_cast<void*>(&FailingOnceMalloc));
        ASSERT_NE(real, nullptr);
        g_realMalloc = reinterpret_cast<MallocRoutine>(real);
        using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
        const auto get = dll_->Export<GetClassObject>("DllGetClassObject");
        ASSERT_NE(get, nullptr);
        ASSERT_EQ(get(button_test::kPelmoBtnClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory_)), S_OK);
    }
    void Unload() {
        if (factory_ != nullptr) factory_->Release();
        factory_ = nullptr;
        EXPECT_EQ(dll_->Call("DllCanUnloadNow"), S_OK);
        EXPECT_TRUE(dll_->Unload());
        EXPECT_EQ(GetModuleHandleW(L"" PELMO_DLL_PATH), nullptr);
    }
    void TearDown() override {
        if (dll_ && dll_->Loaded()) Unload();
    }

    std::unique_ptr<module_test::LoadedModule> dll_;
    IClassFactory* factory_ = nullptr;
};

TEST_F(RuntimeThreads, ThreadsThatCaughtAnExceptionEndWhileTheModuleIsLoaded) {
    for (int load = 0; load < 3; ++load) {
        ASSERT_NO_FATAL_FAILURE(Load());
        const int failuresBefore = g_failures;
        constexpr int kThreads = 6;
        SitingThread work[kThreads];
        OwnedKernelHandle sited[kThreads], threads[kThreads];
        for (int i = 0; i < kThreads; ++i) {
            sited[i].Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
            work[i].factory = factory_;
            work[i].sited = sited[i].Get();
        }
        for (int i = 0; i < kThreads; ++i) {
            threads[i].Reset(CreateThread(nullptr, 0, SiteWithFailingAllocation, &work[i], 0, nullptr));
            ASSERT_TRUE(threads[i]);
        }
        for (const OwnedKernelHandle& thread : threads) {
            ASSERT_EQ(WaitForSingleObject(thread.Get(), 30000), WAIT_OBJECT_0);
        }
        for (const SitingThread& w : work) {
            EXPECT_EQ(w.created, S_OK);
            EXPECT_EQ(w.siteResult, S_OK);  // the failure stays inside
        }
        EXPECT_EQ(g_failures - failuresBefore, kThreads);
        Unload();
    }
}

TEST_F(RuntimeThreads, AThreadEndingAfterTheUnloadCallsNothingOfTheModule) {
    ASSERT_NO_FATAL_FAILURE(Load());
    const int failuresBefore = g_failures;
    OwnedKernelHandle sited(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OwnedKernelHandle mayEnd(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    SitingThread work;
    work.factory = factory_;
    work.sited = sited.Get();
    work.mayEnd = mayEnd.Get();
    OwnedKernelHandle thread(CreateThread(nullptr, 0, SiteWithFailingAllocation, &work, 0, nullptr));
    ASSERT_TRUE(thread);
    ASSERT_EQ(WaitForSingleObject(sited.Get(), 30000), WAIT_OBJECT_0);
    EXPECT_EQ(work.siteResult, S_OK);
    EXPECT_EQ(g_failures - failuresBefore, 1);
    Unload();
    // The thread still holds the runtime's state it got inside the module.
    SetEvent(mayEnd.Get());
    ASSERT_EQ(WaitForSingleObject(thread.Get(), 30000), WAIT_OBJECT_0);
    DWORD code = 1;
    EXPECT_TRUE(GetExitCodeThread(thread.Get(), &code));
    EXPECT_EQ(code, 0u);
}

}  // namespace
