// The class-table lookup and the class object, linked into the test program
// with the module state of the test program's own image.
#include <windows.h>
#include <docobj.h>
#include <ocidl.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "module/class_object.h"
#include "module/class_table.h"
#include "module/find_class_object.h"
#include "module/module_state.h"
#include "platform/module_lock.h"
#include "tests/windows/module_test_support.h"

namespace {

// No class table row carries this id, neither the one linked into the test program nor the one
// inside the DLL, so a lookup must fail on it.
constexpr CLSID kUnknownClsid = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

// Release returns what is left after the probe's own AddRef is undone, which is the count before
// the call: 2 goes to 3 and back to 2. The caller must hold a live reference, or the Release here
// would be the last one.
LONG CountOf(IUnknown* object) {
    object->AddRef();
    return static_cast<LONG>(object->Release());
}

// Runs the module's code inside the test program, with InitModule and TermModule around each test.
// A test has to give back its references and server locks before it ends, because TearDown expects
// a lock count of zero.
class ModuleInProcess : public ::testing::Test {
protected:
    void SetUp() override { InitModule(GetModuleHandleW(nullptr)); }
    void TearDown() override {
        EXPECT_EQ(ModuleLockCount(), 0);
        TermModule();
    }
    // The row CLSID_PelmoBtn resolves to. Its classObject is the table's own reference, so a test
    // that reads it borrows the pointer and must not release it.
    ObjectMapEntry& Row() { return g_module.classTable[0]; }
};

TEST_F(ModuleInProcess, UnknownClassIsNotAvailableAndCreatesNothing) {
    // A non-null start value, so that the null check below proves the lookup cleared the pointer
    // on failure.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(FindClassObject(kUnknownClsid, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Row().classObject, nullptr);
    // A null out pointer is turned down before the class object is made: the row is still empty
    // afterwards.
    EXPECT_EQ(FindClassObject(CLSID_PelmoBtn, IID_IClassFactory, nullptr), E_POINTER);
    EXPECT_EQ(Row().classObject, nullptr);
}

TEST_F(ModuleInProcess, OutsideReferencesHoldOneModuleLock) {
    IClassFactory* factory = nullptr;
    ASSERT_EQ(FindClassObject(CLSID_PelmoBtn, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(CountOf(factory), 2);  // the table's and the caller's
    EXPECT_EQ(ModuleLockCount(), 1);
    // The lock follows the step from one reference to two, not each AddRef: at 3 references the
    // module still counts one lock.
    EXPECT_EQ(factory->AddRef(), 3u);
    EXPECT_EQ(ModuleLockCount(), 1);
    EXPECT_EQ(factory->Release(), 2u);
    // Only the table's reference is left, and the lock goes with the caller's last one. A cached
    // class object therefore does not keep the module loaded, and factory can still be compared
    // below because the table keeps it alive.
    EXPECT_EQ(factory->Release(), 1u);
    EXPECT_EQ(ModuleLockCount(), 0);
    ASSERT_NE(Row().classObject, nullptr);
    EXPECT_EQ(static_cast<IUnknown*>(factory), Row().classObject);

    IUnknown* again = nullptr;
    ASSERT_EQ(FindClassObject(CLSID_PelmoBtn, IID_IUnknown, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again, Row().classObject);
    again->Release();
    EXPECT_EQ(ModuleLockCount(), 0);
}

TEST_F(ModuleInProcess, RefusedInterfaceStillCachesTheClassObject) {
    void* out = reinterpret_cast<void*>(1);
    // The class object is created and put in the table before it is asked for the interface. The
    // refusal then leaves the table's single reference and no module lock, and the next lookup
    // gets the same object.
    EXPECT_EQ(FindClassObject(CLSID_PelmoBtn, IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    IUnknown* cached = Row().classObject;
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(CountOf(cached), 1);
    EXPECT_EQ(ModuleLockCount(), 0);

    IClassFactory* factory = nullptr;
    ASSERT_EQ(FindClassObject(CLSID_PelmoBtn, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(static_cast<IUnknown*>(factory), cached);
    factory->Release();
}

TEST_F(ModuleInProcess, ThreadsAskingTogetherGetOneClassObject) {
    constexpr int kThreads = 8;
    // Sized before the threads start, so the slots never move and each thread writes only its own.
    // A failed lookup leaves its slot null, which the comparison after the joins reports.
    std::vector<IUnknown*> answers(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&answers, i] {
            FindClassObject(CLSID_PelmoBtn, IID_IUnknown, reinterpret_cast<void**>(&answers[i]));
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (IUnknown* answer : answers) EXPECT_EQ(answer, Row().classObject);
    // Eight callers and the table make 9. A second class object made in a race would show as a
    // differing pointer above or a lower count here.
    EXPECT_EQ(CountOf(Row().classObject), kThreads + 1);
    for (IUnknown* answer : answers) {
        if (answer != nullptr) answer->Release();
    }
}

TEST_F(ModuleInProcess, LockServerLocksTheModule) {
    IClassFactory* factory = nullptr;
    ASSERT_EQ(FindClassObject(CLSID_PelmoBtn, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory->Release();
    // The caller's reference gave one lock and the two LockServer calls one each, 3 in all; the
    // Release took one back. The two unlocks below bring it to the zero TearDown expects.
    EXPECT_EQ(ModuleLockCount(), 2);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);  // the table's reference keeps it alive
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
}

// Instance routine of a test class object: records its arguments.
struct RoutineCalls {
    int count = 0;
    IUnknown* outer = nullptr;
    IID iid = {};
};
// An instance routine is a plain function without a context argument, so its record has to be
// global. A test clears it before it counts calls.
RoutineCalls g_calls;

// It never creates anything, so there is nothing to release, and its E_NOINTERFACE differs from
// the E_POINTER and CLASS_E_NOAGGREGATION the class object itself returns.
HRESULT RecordingRoutine(IUnknown* outer, REFIID iid, void** out) noexcept {
    ++g_calls.count;
    g_calls.outer = outer;
    g_calls.iid = iid;
    *out = nullptr;
    return E_NOINTERFACE;
}

TEST_F(ModuleInProcess, CreateInstanceRefusesAggregationForOtherInterfaces) {
    IClassFactory* factory = nullptr;
    ASSERT_EQ(CreateClassObject(&RecordingRoutine, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    // Made directly and not through the table, so the caller's reference is the only one, and the
    // final Release returns 0.
    EXPECT_EQ(CountOf(factory), 1);
    g_calls = {};
    IUnknown* outer = factory;  // any non-null pointer serves as the outer unknown here
    void* out = reinterpret_cast<void*>(1);

    // The null out pointer is reported ahead of the aggregation rule, though this call breaks
    // both. Neither refusal reaches the routine, so its count stays 0.
    EXPECT_EQ(factory->CreateInstance(outer, IID_IOleCommandTarget, nullptr), E_POINTER);
    EXPECT_EQ(factory->CreateInstance(outer, IID_IOleCommandTarget, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(g_calls.count, 0);

    // With an outer unknown only IID_IUnknown is passed on, as COM requires of aggregation: the
    // outer object needs the inner one's own IUnknown to control its lifetime.
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &out), E_NOINTERFACE);
    EXPECT_EQ(g_calls.count, 1);
    EXPECT_EQ(g_calls.outer, outer);
    EXPECT_TRUE(IsEqualIID(g_calls.iid, IID_IUnknown));

    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IOleCommandTarget, &out), E_NOINTERFACE);
    EXPECT_EQ(g_calls.count, 2);
    EXPECT_EQ(g_calls.outer, nullptr);
    EXPECT_TRUE(IsEqualIID(g_calls.iid, IID_IOleCommandTarget));
    EXPECT_EQ(ModuleLockCount(), 0);
    EXPECT_EQ(factory->Release(), 0u);
}

TEST_F(ModuleInProcess, ClassObjectAnswersOnlyIClassFactory) {
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateClassObject(&RecordingRoutine, IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CreateClassObject(&RecordingRoutine, IID_IClassFactory, nullptr), E_POINTER);
    IUnknown* object = nullptr;
    ASSERT_EQ(CreateClassObject(&RecordingRoutine, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
    EXPECT_EQ(object->QueryInterface(IID_IClassFactory, nullptr), E_POINTER);
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->QueryInterface(IID_IOleCommandTarget, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // Zero shows that the two failed queries above left no reference behind.
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(ModuleLockCount(), 0);
}

// A controlling unknown for aggregation tests: counts its references.
// It answers no interface, not even IUnknown.
class CountingOuter : public module_test::FakeUnknown<> {
protected:
    // QueryInterface in the base has already checked and cleared the out pointer, so the error
    // code is enough. The count starts at 1 and stands for the test's own hold on this stack
    // object.
    HRESULT Answer(REFIID, void**) override { return E_NOINTERFACE; }
};

// Adds a factory reference held for the whole test, so lock counts here start at 1 and must be
// back at 1 when the test body ends.
class ButtonsFromTheClassObject : public ModuleInProcess {
protected:
    void SetUp() override {
        ModuleInProcess::SetUp();
        ASSERT_EQ(FindClassObject(CLSID_PelmoBtn, IID_IClassFactory, reinterpret_cast<void**>(&factory_)), S_OK);
        ASSERT_EQ(ModuleLockCount(), 1);  // the factory reference
    }
    void TearDown() override {
        // Has to come before the base TearDown, which expects no locks and then ends the module.
        // The pointer is null if SetUp failed early.
        if (factory_ != nullptr) factory_->Release();
        ModuleInProcess::TearDown();
    }
    IClassFactory* factory_ = nullptr;
};

TEST_F(ButtonsFromTheClassObject, ALiveButtonHoldsOneModuleLock) {
    IOleCommandTarget* target = nullptr;
    ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IOleCommandTarget, reinterpret_cast<void**>(&target)), S_OK);
    EXPECT_EQ(CountOf(target), 1);
    // One for the outside reference to the factory and one for the button, however many references
    // the button itself has.
    EXPECT_EQ(ModuleLockCount(), 2);
    IUnknown* identity = nullptr;
    IObjectWithSite* withSite = nullptr;
    ASSERT_EQ(target->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    ASSERT_EQ(target->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite)), S_OK);
    // COM identity: the IUnknown answer has to be one fixed pointer, and for this class it is the
    // one in the IObjectWithSite base.
    EXPECT_EQ(identity, static_cast<IUnknown*>(withSite));
    identity->Release();
    withSite->Release();
    EXPECT_EQ(target->Release(), 0u);
    EXPECT_EQ(ModuleLockCount(), 1);
}

TEST_F(ButtonsFromTheClassObject, FailedCreationsLeaveTheLockCount) {
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory_->CreateInstance(nullptr, IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    CountingOuter outer;
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory_->CreateInstance(&outer, IID_IObjectWithSite, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(outer.refCount, 1);
    EXPECT_EQ(ModuleLockCount(), 1);
}

TEST_F(ButtonsFromTheClassObject, AggregatedQueriesCountOnTheOuterUnknown) {
    CountingOuter outer;
    IUnknown* inner = nullptr;
    ASSERT_EQ(factory_->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
    EXPECT_EQ(ModuleLockCount(), 2);
    // The new button keeps a pointer to its outer unknown without counting it; a counted one would
    // make a cycle that neither side could end.
    EXPECT_EQ(outer.refCount, 1);
    IOleCommandTarget* target = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IOleCommandTarget, reinterpret_cast<void**>(&target)), S_OK);
    // The interface handed out belongs to the outer object's identity, so its reference goes there
    // (1 to 2) while the inner count stays 1. Its Release below likewise lowers the outer count.
    EXPECT_EQ(outer.refCount, 2);
    EXPECT_EQ(CountOf(inner), 1);
    target->Release();
    EXPECT_EQ(outer.refCount, 1);
    EXPECT_EQ(inner->Release(), 0u);
    EXPECT_EQ(ModuleLockCount(), 1);
}

}  // namespace

namespace {

// The same through the built DLL's exports, whose lock count shows through DllCanUnloadNow.
class ModuleDll : public ::testing::Test {
protected:
    using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    using CanUnloadNow = HRESULT(WINAPI*)();

    void SetUp() override {
        ASSERT_TRUE(module_.Loaded());
        getClassObject_ = module_.Export<GetClassObject>("DllGetClassObject");
        canUnloadNow_ = module_.Export<CanUnloadNow>("DllCanUnloadNow");
        ASSERT_NE(getClassObject_, nullptr);
        ASSERT_NE(canUnloadNow_, nullptr);
    }
    void TearDown() override {
        if (canUnloadNow_ != nullptr) {
            // The table may still cache the class object here; that alone must not hold the DLL.
            EXPECT_EQ(canUnloadNow_(), S_OK);
        }
        if (module_.Loaded()) {
            EXPECT_TRUE(module_.Unload());
        }
    }

    module_test::LoadedModule module_{module_test::ProgramFolder() + L"PelmoHelper.dll"};
    GetClassObject getClassObject_ = nullptr;
    CanUnloadNow canUnloadNow_ = nullptr;
};

TEST_F(ModuleDll, ExportedLookupAndLocks) {
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject_(kUnknownClsid, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(getClassObject_(module_test::kPelmoBtnClsid, IID_IClassFactory, nullptr), E_POINTER);

    EXPECT_EQ(getClassObject_(module_test::kPelmoBtnClsid, IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(canUnloadNow_(), S_OK);

    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject_(module_test::kPelmoBtnClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    EXPECT_EQ(CountOf(factory), 2);
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    IClassFactory* second = nullptr;
    ASSERT_EQ(getClassObject_(module_test::kPelmoBtnClsid, IID_IClassFactory, reinterpret_cast<void**>(&second)),
              S_OK);
    EXPECT_EQ(second, factory);
    second->Release();
    EXPECT_EQ(canUnloadNow_(), S_FALSE);

    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    // The remaining 1 is the table's reference. The pointer is fetched again below, so that a
    // counted reference is held before the server lock is dropped.
    EXPECT_EQ(factory->Release(), 1u);
    EXPECT_EQ(canUnloadNow_(), S_FALSE);  // the server lock alone
    ASSERT_EQ(getClassObject_(module_test::kPelmoBtnClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(canUnloadNow_(), S_FALSE);  // the reference alone
    IUnknown* button = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&button)), S_OK);
    factory->Release();
    EXPECT_EQ(canUnloadNow_(), S_FALSE);  // the live button alone
    button->Release();
    EXPECT_EQ(canUnloadNow_(), S_OK);
}

}  // namespace
