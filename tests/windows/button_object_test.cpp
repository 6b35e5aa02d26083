// The button as the browser and the owner component use it, created by the class
// table's instance routine in this process: command tables, identity, site and
// owner bookkeeping, aggregation and the module lock it holds.
#include <windows.h>
#include <shlguid.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "button/pelmo_btn_object.h"
#include "platform/module_lock.h"
#include "tests/windows/button_test_support.h"
#include "tools/demo/browser_site.h"

namespace {

using namespace button_test;

template <class Interface>
Interface* Query(IUnknown* object, REFIID iid) {
    void* out = nullptr;
    return SUCCEEDED(object->QueryInterface(iid, &out)) ? static_cast<Interface*>(out) : nullptr;
}

// A standalone button reached through its three interfaces.
class Button : public ::testing::Test {
protected:
    void SetUp() override {
        locksBefore = ModuleLockCount();
        ASSERT_EQ(CreatePelmoBtnInstance(nullptr, IID_IOleCommandTarget, reinterpret_cast<void**>(&target)), S_OK);
        withSite = Query<IObjectWithSite>(target, IID_IObjectWithSite);
        link = Query<IButtonOwnerLink>(target, IID_IButtonOwnerLink);
        ASSERT_NE(withSite, nullptr);
        ASSERT_NE(link, nullptr);
    }
    void TearDown() override { ReleaseButton(); }
    void ReleaseButton() {
        for (IUnknown** p : {reinterpret_cast<IUnknown**>(&link), reinterpret_cast<IUnknown**>(&withSite),
                             reinterpret_cast<IUnknown**>(&target)}) {
            if (*p != nullptr) (*p)->Release();
            *p = nullptr;
        }
    }

    LONG locksBefore = 0;
    IOleCommandTarget* target = nullptr;
    IObjectWithSite* withSite = nullptr;
    IButtonOwnerLink* link = nullptr;
};

TEST_F(Button, QueryStatusAnswersOnlyTheToolbarButtonGroup) {
    const GUID otherGroup = kPelmoBtnClsid;
    const struct {
        const GUID* group;
        ULONG count;
        HRESULT result;
        DWORD cmdf;  // what every entry within `count` holds afterwards
    } cases[] = {
        {&CLSID_ToolbarExtButtons, 3, S_OK, OLECMDF_SUPPORTED | OLECMDF_ENABLED},
        {&CLSID_ToolbarExtButtons, 0, S_OK, 0xA5},
        {nullptr, 3, OLECMDERR_E_UNKNOWNGROUP, 0xA5},
        {&otherGroup, 3, OLECMDERR_E_UNKNOWNGROUP, 0xA5},
        {&IID_IOleCommandTarget, 1, OLECMDERR_E_UNKNOWNGROUP, 0xA5},
    };
    for (const auto& c : cases) {
        OLECMD commands[3] = {{0, 0xA5}, {7, 0xA5}, {300, 0xA5}};
        OLECMDTEXT text = {OLECMDTEXTF_NAME, 77, 1, {L'x'}};
        EXPECT_EQ(target->QueryStatus(c.group, c.count, commands, &text), c.result);
        for (ULONG i = 0; i < 3; ++i) {
            EXPECT_EQ(commands[i].cmdf, i < c.count ? c.cmdf : 0xA5u) << "entry " << i << ", count " << c.count;
        }
        EXPECT_EQ(commands[1].cmdID, 7u);
        EXPECT_EQ(text.cwActual, 77u);
        EXPECT_EQ(text.rgwz[0], L'x');
    }
}

TEST_F(Button, QueryStatusRefusesAMissingArray) {
    EXPECT_EQ(target->QueryStatus(&CLSID_ToolbarExtButtons, 2, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(target->QueryStatus(&CLSID_ToolbarExtButtons, 0, nullptr, nullptr), S_OK);
    EXPECT_EQ(target->QueryStatus(nullptr, 2, nullptr, nullptr), OLECMDERR_E_UNKNOWNGROUP);
}

TEST_F(Button, ExecRefusesGroupsAndCommandsAboveOneWithoutABox) {
    const GUID otherGroup = kPelmoBtnClsid;
    const struct {
        const GUID* group;
        DWORD command;
        HRESULT result;
    } cases[] = {
        {&CLSID_ToolbarExtButtons, 0, OLECMDERR_E_UNKNOWNGROUP}, {&CLSID_ToolbarExtButtons, 1, OLECMDERR_E_UNKNOWNGROUP},
        {&otherGroup, 0, OLECMDERR_E_UNKNOWNGROUP},              {nullptr, 2, OLECMDERR_E_NOTSUPPORTED},
        {nullptr, 7, OLECMDERR_E_NOTSUPPORTED},                  {nullptr, 300, OLECMDERR_E_NOTSUPPORTED},
        {nullptr, 0xFFFFFFFFu, OLECMDERR_E_NOTSUPPORTED},
    };
    MessageBoxWatcher watcher;  // closes a box that should not be there
    for (const auto& c : cases) {
        VARIANT in, out;
        VariantInit(&in);
        VariantInit(&out);
        EXPECT_EQ(target->Exec(c.group, c.command, OLECMDEXECOPT_DODEFAULT, &in, &out), c.result) << c.command;
        EXPECT_EQ(out.vt, VT_EMPTY);
    }
    EXPECT_FALSE(watcher.Cancel().shown);
}

TEST_F(Button, OneIdentityThroughAllThreeInterfaces) {
    IUnknown* identity = static_cast<IUnknown*>(withSite);
    for (IUnknown* face : {static_cast<IUnknown*>(withSite), static_cast<IUnknown*>(target),
                           static_cast<IUnknown*>(link)}) {
        IUnknown* unknown = Query<IUnknown>(face, IID_IUnknown);
        EXPECT_EQ(unknown, identity);
        if (unknown != nullptr) unknown->Release();
        for (const IID* iid : {&IID_IObjectWithSite, &IID_IOleCommandTarget, &IID_IButtonOwnerLink}) {
            IUnknown* other = Query<IUnknown>(face, *iid);
            EXPECT_NE(other, nullptr);
            if (other != nullptr) other->Release();
        }
        EXPECT_EQ(face->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    }
    IOleCommandTarget* sameTarget = Query<IOleCommandTarget>(withSite, IID_IOleCommandTarget);
    EXPECT_EQ(sameTarget, target);
    if (sameTarget != nullptr) sameTarget->Release();
}

TEST_F(Button, RefusesAutomationAndEverythingElse) {
    for (const IID* iid : {&IID_IDispatch, &kIPelmoBtnIid, &IID_IClassFactory, &IID_IServiceProvider,
                           &IID_IPersist}) {
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(target->QueryInterface(*iid, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
}

TEST_F(Button, HoldsOneModuleLockForItsLife) {
    EXPECT_EQ(ModuleLockCount(), locksBefore + 1);
    ReleaseButton();
    EXPECT_EQ(ModuleLockCount(), locksBefore);
}

TEST(ButtonCreation, FailedCreationLeavesNothing) {
    const LONG before = ModuleLockCount();
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreatePelmoBtnInstance(nullptr, IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CreatePelmoBtnInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(ModuleLockCount(), before);
}

TEST_F(Button, GetSiteRules) {
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(withSite->GetSite(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(withSite->GetSite(IID_IUnknown, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);

    StandInBrowser browser;
    StandInSite site(&browser);
    ASSERT_EQ(withSite->SetSite(&site), S_OK);
    EXPECT_EQ(site.refCount, 1);  // the button's own reference
    EXPECT_EQ(withSite->GetSite(IID_IServiceProvider, &out), S_OK);
    EXPECT_EQ(out, static_cast<IServiceProvider*>(&site));
    EXPECT_EQ(site.refCount, 2);
    static_cast<IUnknown*>(out)->Release();
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(withSite->GetSite(IID_IWebBrowser2, &out), E_NOINTERFACE);  // the site's own answer
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(browser.refCount, 0);  // the browser was let go after its window handle

    ASSERT_EQ(withSite->SetSite(nullptr), S_OK);
    EXPECT_EQ(site.refCount, 0);
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(withSite->GetSite(IID_IUnknown, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
}

TEST_F(Button, ANewSiteReplacesTheOldAndDiesWithTheButton) {
    StandInBrowser browser;
    StandInSite first(&browser), second(&browser);
    EXPECT_EQ(withSite->SetSite(&first), S_OK);
    EXPECT_EQ(withSite->SetSite(&second), S_OK);
    EXPECT_EQ(first.refCount, 0);
    EXPECT_EQ(second.refCount, 1);
    ReleaseButton();
    EXPECT_EQ(second.refCount, 0);
    EXPECT_EQ(browser.refCount, 0);
}

TEST_F(Button, SetSiteSucceedsWhateverTheSiteAnswers) {
    StandInBrowser browser;
    browser.hwndResult = E_FAIL;
    const BrowserService services[] = {BrowserService::Offered, BrowserService::Refused,
                                       BrowserService::FailedWithJunk, BrowserService::SucceededEmpty};
    for (BrowserService service : services) {
        StandInSite site(&browser);
        site.service = service;
        EXPECT_EQ(withSite->SetSite(&site), S_OK);
        EXPECT_EQ(site.serviceQueries, 1);
        EXPECT_EQ(withSite->SetSite(nullptr), S_OK);
        EXPECT_EQ(site.refCount, 0);
        EXPECT_EQ(browser.refCount, 0);
    }
    StandInSite noProvider(&browser);
    noProvider.offersServiceProvider = false;
    EXPECT_EQ(withSite->SetSite(&noProvider), S_OK);
    EXPECT_EQ(noProvider.serviceQueries, 0);
    EXPECT_EQ(withSite->SetSite(nullptr), S_OK);
}

// A site whose final Release asks the button for its site, as a browser
// tearing a toolbar down may: it must find the site that replaced it, never itself.
class SiteAskingAtItsEnd : public module_test::FakeUnknown<> {
public:
    explicit SiteAskingAtItsEnd(IObjectWithSite* button) : FakeUnknown(0), button_(button) {}
    HRESULT askedResult = S_FALSE;
    void* asked = reinterpret_cast<void*>(1);

protected:
    void FinalRelease() override {
        if (asking_) return;
        asking_ = true;
        askedResult = button_->GetSite(IID_IUnknown, &asked);
        if (SUCCEEDED(askedResult) && asked != nullptr && asked != this) static_cast<IUnknown*>(asked)->Release();
    }

private:
    IObjectWithSite* button_;
    bool asking_ = false;
};

TEST_F(Button, ASiteEndingInsideSetSiteFindsItsSuccessorInGetSite) {
    StandInSite successor(nullptr);
    const struct {
        IUnknown* next;
        HRESULT result;
        void* found;
    } cases[] = {
        {nullptr, E_FAIL, nullptr},
        {&successor, S_OK, static_cast<IUnknown*>(&successor)},
    };
    for (const auto& c : cases) {
        SiteAskingAtItsEnd old(withSite);
        ASSERT_EQ(withSite->SetSite(&old), S_OK);
        EXPECT_EQ(withSite->SetSite(c.next), S_OK);
        EXPECT_EQ(old.askedResult, c.result);
        EXPECT_EQ(old.asked, c.found);
        EXPECT_EQ(withSite->SetSite(nullptr), S_OK);
    }
    EXPECT_EQ(successor.refCount, 0);
}

// The owner component's side, laid out by hand so that the fourth slot is
// certainly a member-function call as the owner component's compiler makes it:
// on x86 thiscall (`this` in ECX, nothing on the stack); x64 has one calling
// convention for member and free functions alike (`this` in RCX).
#ifdef _WIN64
#define PELMO_MEMBER_CALL
#else
#define PELMO_MEMBER_CALL __attribute__((thiscall))
#endif
struct HandMadeOwner;
HRESULT STDMETHODCALLTYPE OwnerQueryInterface(HandMadeOwner*, REFIID, void** out) {
    *out = nullptr;
    return E_NOINTERFACE;
}
struct HandMadeOwner {
    const void* const* vtable;
    LONG refCount;
    ButtonOwnerRecord record;
    HandMadeOwner* seenThis;
    IButtonOwnerLink* detachAgainAtTheEnd;  // for kDetachingOwnerVtable
    int releases;
};
ULONG STDMETHODCALLTYPE OwnerAddRef(HandMadeOwner* self) { return static_cast<ULONG>(++self->refCount); }
ULONG STDMETHODCALLTYPE OwnerRelease(HandMadeOwner* self) { return static_cast<ULONG>(--self->refCount); }
PELMO_MEMBER_CALL ButtonOwnerRecord* OwnerRecord(HandMadeOwner* self) {
    self->seenThis = self;
    return &self->record;
}
const void* const kOwnerVtable[] = {reinterpret_cast<const void*>(&OwnerQueryInterface),
                                    reinterpret_cast<const void*>(&OwnerAddRef),
                                    reinterpret_cast<const void*>(&OwnerRelease),
                                    reinterpret_cast<const void*>(&OwnerRecord)};

// An owner whose final Release detaches it from the button once more, as an
// owner component tearing itself down may.
ULONG STDMETHODCALLTYPE DetachingOwnerRelease(HandMadeOwner* self) {
    ++self->releases;
    const LONG count = --self->refCount;
    if (count == 0) self->detachAgainAtTheEnd->DetachOwner();
    return static_cast<ULONG>(count);
}
const void* const kDetachingOwnerVtable[] = {reinterpret_cast<const void*>(&OwnerQueryInterface),
                                             reinterpret_cast<const void*>(&OwnerAddRef),
                                             reinterpret_cast<const void*>(&DetachingOwnerRelease),
                                             reinterpret_cast<const void*>(&OwnerRecord)};

const void* LinkSlot(IButtonOwnerLink* link, int index) {
    return (*reinterpret_cast<const void* const* const*>(link))[index];
}

#ifdef _WIN64
// The link's slots 4 to 6 called exactly as the x64 convention has it, in
// assembly so no compiler decides: `this` in RCX, the argument in RDX, 32 bytes
// of home space above the return address, the stack 16-byte aligned at the
// call. The result is read from EAX only (a BOOL is 32 bits).
extern "C" std::uint64_t PelmoCallSlotX64(const void* slot, std::uint64_t rcx, std::uint64_t rdx);
asm(".text\n"
    ".globl PelmoCallSlotX64\n"
    "PelmoCallSlotX64:\n"
    "  subq $40, %rsp\n"
    "  movq %rcx, %rax\n"
    "  movq %rdx, %rcx\n"
    "  movq %r8, %rdx\n"
    "  callq *%rax\n"
    "  addq $40, %rsp\n"
    "  retq\n");
BOOL CallSlot(IButtonOwnerLink* link, int index, std::uint64_t argument = 0) {
    return static_cast<BOOL>(static_cast<std::uint32_t>(
        PelmoCallSlotX64(LinkSlot(link, index), reinterpret_cast<std::uintptr_t>(link), argument)));
}
#else
// The link's slots 4 to 6, called as the owner component's compiler calls them
// (thiscall: the callee takes its arguments off the stack, so each slot is
// called with its own signature).
using AttachSlot = __attribute__((thiscall)) BOOL (*)(IButtonOwnerLink* self, HandMadeOwner* owner);
using DetachSlot = __attribute__((thiscall)) BOOL (*)(IButtonOwnerLink* self);
using RequestSlot = __attribute__((thiscall)) BOOL (*)(IButtonOwnerLink* self, DWORD value);
template <class Slot>
Slot TypedSlot(IButtonOwnerLink* link, int index) {
    return reinterpret_cast<Slot>(const_cast<void*>(LinkSlot(link, index)));
}
BOOL CallSlot(IButtonOwnerLink* link, int index, std::uintptr_t argument = 0) {
    switch (index) {
        case 3: return TypedSlot<AttachSlot>(link, 3)(link, reinterpret_cast<HandMadeOwner*>(argument));
        case 4: return TypedSlot<DetachSlot>(link, 4)(link);
        default: return TypedSlot<RequestSlot>(link, 5)(link, static_cast<DWORD>(argument));
    }
}
#endif

TEST_F(Button, OwnerLinkSlotsUseTheMemberFunctionConvention) {
    HandMadeOwner owner = {kOwnerVtable, 0, {reinterpret_cast<HWND>(0x1234)}, nullptr, nullptr, 0};
    EXPECT_EQ(CallSlot(link, 3, reinterpret_cast<std::uintptr_t>(&owner)), TRUE);
    EXPECT_EQ(owner.seenThis, &owner);
    EXPECT_EQ(owner.refCount, 1);
    for (DWORD value : {0u, 1u, 42u, 0xFFFFFFFFu}) {
        EXPECT_EQ(CallSlot(link, 5, value), FALSE);
#ifdef _WIN64
        // The 32-bit argument arrives in EDX; whatever the caller left in the
        // upper half of RDX is no part of it.
        EXPECT_EQ(CallSlot(link, 5, std::uint64_t{0xDEADBEEF00000000u} | value), FALSE);
#endif
    }
    EXPECT_EQ(CallSlot(link, 4), TRUE);
    EXPECT_EQ(owner.refCount, 0);
}

TEST_F(Button, OwnerKeepsItsReferenceUntilDetached) {
    HandMadeOwner owner = {kOwnerVtable, 0, {nullptr}, nullptr, nullptr, 0};
    EXPECT_EQ(link->AttachOwner(reinterpret_cast<IButtonOwner*>(&owner)), TRUE);
    EXPECT_EQ(owner.refCount, 1);
    ReleaseButton();  // the button's death does not give the owner's reference back
    EXPECT_EQ(owner.refCount, 1);
}

TEST_F(Button, AnOwnerDetachingAgainFromItsFinalReleaseIsReleasedOnce) {
    HandMadeOwner owner = {kDetachingOwnerVtable, 0, {nullptr}, nullptr, link, 0};
    EXPECT_EQ(link->AttachOwner(reinterpret_cast<IButtonOwner*>(&owner)), TRUE);
    EXPECT_EQ(link->DetachOwner(), TRUE);
    EXPECT_EQ(owner.releases, 1);
    EXPECT_EQ(owner.refCount, 0);
}

TEST_F(Button, UndefinedOwnerCallsAreHarmless) {
    EXPECT_EQ(link->DetachOwner(), TRUE);  // nothing attached
    EXPECT_EQ(link->AttachOwner(nullptr), TRUE);
    EXPECT_EQ(link->DetachOwner(), TRUE);
    EXPECT_EQ(link->OwnerRequest(7), FALSE);
}

// The controlling unknown of an aggregate: knows only IUnknown, counts references.
class Outer : public module_test::FakeUnknown<> {};

TEST(AggregatedButton, OnlyTheInnerUnknownIsHandedOut) {
    Outer outer;
    const LONG before = ModuleLockCount();
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreatePelmoBtnInstance(&outer, IID_IObjectWithSite, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(ModuleLockCount(), before);
    EXPECT_EQ(outer.refCount, 1);
}

TEST(AggregatedButton, InterfacesCountOnTheOuterUnknown) {
    Outer outer;
    const LONG before = ModuleLockCount();
    IUnknown* inner = nullptr;
    ASSERT_EQ(CreatePelmoBtnInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(inner, static_cast<IUnknown*>(&outer));
    EXPECT_EQ(ModuleLockCount(), before + 1);
    EXPECT_EQ(outer.refCount, 1);  // no reference on the outer unknown

    IOleCommandTarget* target = Query<IOleCommandTarget>(inner, IID_IOleCommandTarget);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(outer.refCount, 2);
    EXPECT_EQ(inner->AddRef(), 2u);  // the inner count saw only the creation
    inner->Release();

    // The button's own IUnknown methods go to the outer unknown...
    EXPECT_EQ(target->AddRef(), 3u);
    EXPECT_EQ(target->Release(), 2u);
    IUnknown* identity = Query<IUnknown>(target, IID_IUnknown);
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
    identity->Release();
    // ...and what the outer unknown does not know comes from the button itself.
    IButtonOwnerLink* link = Query<IButtonOwnerLink>(target, IID_IButtonOwnerLink);
    EXPECT_NE(link, nullptr);
    EXPECT_EQ(outer.refCount, 3);
    link->Release();
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(target->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);

    // The inner unknown gives itself for IUnknown.
    IUnknown* again = Query<IUnknown>(inner, IID_IUnknown);
    EXPECT_EQ(again, inner);
    again->Release();
    EXPECT_EQ(inner->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    target->Release();
    EXPECT_EQ(outer.refCount, 1);
    EXPECT_EQ(inner->Release(), 0u);
    EXPECT_EQ(ModuleLockCount(), before);
}

TEST(AggregatedButton, DiesWithItsSite) {
    Outer outer;
    IUnknown* inner = nullptr;
    ASSERT_EQ(CreatePelmoBtnInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
    IObjectWithSite* withSite = Query<IObjectWithSite>(inner, IID_IObjectWithSite);
    ASSERT_NE(withSite, nullptr);
    StandInBrowser browser;
    StandInSite site(&browser);
    EXPECT_EQ(withSite->SetSite(&site), S_OK);
    withSite->Release();
    EXPECT_EQ(site.refCount, 1);
    inner->Release();
    EXPECT_EQ(site.refCount, 0);
}

}  // namespace
