// A click shows the real warning box: read back from the dialog by a watcher
// thread (caption, text, owner, buttons) and closed with OK.
#include <windows.h>
#include <shlguid.h>

#include <gtest/gtest.h>

#include "button/pelmo_btn_object.h"
#include "platform/module_lock.h"
#include "tests/windows/button_test_support.h"
#include "tools/demo/browser_site.h"

namespace {

using namespace button_test;

// This program carries no message table and is not Explorer, so the box shows
// the disabled-plugin key as its own English text.
class ButtonBox : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(browserWindow.Get(), nullptr);
        ASSERT_NE(ownerWindow.Get(), nullptr);
        ASSERT_EQ(CreatePelmoBtnInstance(nullptr, IID_IObjectWithSite, reinterpret_cast<void**>(&withSite)), S_OK);
        ASSERT_EQ(withSite->QueryInterface(IID_IOleCommandTarget, reinterpret_cast<void**>(&target)), S_OK);
        ASSERT_EQ(withSite->QueryInterface(IID_IButtonOwnerLink, reinterpret_cast<void**>(&link)), S_OK);
    }
    void TearDown() override {
        if (link != nullptr) link->Release();
        if (target != nullptr) target->Release();
        if (withSite != nullptr) withSite->Release();
    }

    // Exec(null, command) and the box it showed, with the checks every box passes.
    HWND ClickAndReadOwner(DWORD command) {
        HRESULT result = E_FAIL;
        const ShownBox box = ClickAndRead(target, command, &result);
        EXPECT_EQ(result, S_OK);
        EXPECT_TRUE(box.shown);
        EXPECT_EQ(box.text, kDisabledPluginText);
        EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
        EXPECT_TRUE(box.closed);
        return box.owner;
    }

    TopLevelWindow browserWindow{L"browser"};
    TopLevelWindow ownerWindow{L"owner"};
    IObjectWithSite* withSite = nullptr;
    IOleCommandTarget* target = nullptr;
    IButtonOwnerLink* link = nullptr;
};

// The owner component's interface, as its own compiler would lay it out.
// It answers no interface, not even IUnknown.
class Owner : public module_test::FakeUnknown<IButtonOwner> {
public:
    explicit Owner(HWND window) : FakeUnknown(0), record{window} {}
    ButtonOwnerRecord* GetOwnerRecord() override { return &record; }

    ButtonOwnerRecord record;

protected:
    HRESULT Answer(REFIID, void**) override { return E_NOINTERFACE; }
};

TEST_F(ButtonBox, BeforeAnySiteTheBoxHasNoOwner) {
    EXPECT_EQ(ClickAndReadOwner(0), nullptr);
    EXPECT_EQ(ClickAndReadOwner(1), nullptr);
}

TEST_F(ButtonBox, WindowPrecedence) {
    StandInBrowser browser(browserWindow.Get());
    StandInSite site(&browser);
    StandInBrowser otherBrowser(ownerWindow.Get());
    StandInSite otherSite(&otherBrowser);
    Owner owner(ownerWindow.Get());
    const HWND B = browserWindow.Get();
    const HWND O = ownerWindow.Get();

    enum Action { SiteBrowser, SiteOtherBrowser, SiteNull, Attach, Detach };
    // Each step: what to do, then the owner the next box has.
    const struct Step {
        Action action;
        HWND expected;
    } steps[] = {
        {SiteBrowser, B},
        {SiteOtherBrowser, B},  // a handle once set stays
        {Attach, O},            // the owner always overwrites
        {SiteBrowser, O},
        {Detach, O},            // detaching keeps the window
        {SiteNull, nullptr},    // clears it, whoever set it
        {Attach, O},
        {SiteNull, nullptr},
        {Detach, nullptr},
        {SiteBrowser, B},
    };
    int index = 0;
    for (const Step& step : steps) {
        switch (step.action) {
        case SiteBrowser: EXPECT_EQ(withSite->SetSite(&site), S_OK); break;
        case SiteOtherBrowser: EXPECT_EQ(withSite->SetSite(&otherSite), S_OK); break;
        case SiteNull: EXPECT_EQ(withSite->SetSite(nullptr), S_OK); break;
        case Attach: EXPECT_EQ(link->AttachOwner(&owner), TRUE); break;
        case Detach: EXPECT_EQ(link->DetachOwner(), TRUE); break;
        }
        EXPECT_EQ(ClickAndReadOwner(0), step.expected) << "after step " << index;
        ++index;
    }
    EXPECT_EQ(owner.refCount, 0);
    EXPECT_EQ(withSite->SetSite(nullptr), S_OK);
}

TEST_F(ButtonBox, SitesThatGiveNoWindowLeaveTheBoxUnowned) {
    StandInBrowser failing(browserWindow.Get());
    failing.hwndResult = E_FAIL;
    StandInBrowser browser(browserWindow.Get());
    const struct {
        const char* name;
        StandInBrowser* browser;
        BrowserService service;
        bool provider;
    } cases[] = {
        {"no service provider", &browser, BrowserService::Offered, false},
        {"service refused", &browser, BrowserService::Refused, true},
        {"failure with junk output", &browser, BrowserService::FailedWithJunk, true},
        {"success with null output", &browser, BrowserService::SucceededEmpty, true},
        {"get_HWND fails", &failing, BrowserService::Offered, true},
    };
    for (const auto& c : cases) {
        StandInSite site(c.browser);
        site.service = c.service;
        site.offersServiceProvider = c.provider;
        EXPECT_EQ(withSite->SetSite(&site), S_OK) << c.name;
        EXPECT_EQ(ClickAndReadOwner(1), nullptr) << c.name;
        EXPECT_EQ(withSite->SetSite(nullptr), S_OK);
        EXPECT_EQ(site.refCount, 0) << c.name;
        EXPECT_EQ(c.browser->refCount, 0) << c.name;
    }
}

// While the box is open, a timer inside its modal loop asks the button for its
// command state again, as a browser may, and then drops every outside reference
// to it; the button lives on until Exec has returned.
struct ReleaseDuringBox {
    static ReleaseDuringBox* active;
    IOleCommandTarget* lastReference = nullptr;
    LONG locksInsideBox = -1;
    HRESULT statusInsideBox = E_FAIL;
    DWORD stateInsideBox = 0;
    HANDLE released = CreateEventW(nullptr, TRUE, FALSE, nullptr);

    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        ReleaseDuringBox* self = active;
        OLECMD command = {0, 0};
        self->statusInsideBox = self->lastReference->QueryStatus(&CLSID_ToolbarExtButtons, 1, &command, nullptr);
        self->stateInsideBox = command.cmdf;
        self->lastReference->Release();
        self->lastReference = nullptr;
        self->locksInsideBox = ModuleLockCount();
        SetEvent(self->released);
    }
};
ReleaseDuringBox* ReleaseDuringBox::active = nullptr;

TEST(ButtonClick, KeepsTheButtonAliveWhileItsBoxIsOpen) {
    const LONG before = ModuleLockCount();
    IOleCommandTarget* target = nullptr;
    ASSERT_EQ(CreatePelmoBtnInstance(nullptr, IID_IOleCommandTarget, reinterpret_cast<void**>(&target)), S_OK);
    ReleaseDuringBox state;
    state.lastReference = target;
    ReleaseDuringBox::active = &state;
    ASSERT_NE(SetTimer(nullptr, 0, 100, &ReleaseDuringBox::OnTimer), 0u);

    MessageBoxWatcher watcher(state.released);
    const HRESULT result = target->Exec(nullptr, 0, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr);
    const ShownBox box = watcher.Wait();
    ReleaseDuringBox::active = nullptr;
    CloseHandle(state.released);

    EXPECT_EQ(result, S_OK);
    EXPECT_TRUE(box.shown);
    EXPECT_TRUE(box.closed);
    EXPECT_EQ(state.lastReference, nullptr) << "the timer never ran inside the box";
    EXPECT_EQ(state.statusInsideBox, S_OK);
    EXPECT_EQ(state.stateInsideBox, static_cast<DWORD>(OLECMDF_SUPPORTED | OLECMDF_ENABLED));
    // Still alive inside the box: the button's own lock, and the one Exec holds
    // until it has returned, so the end of its keep-alive reference cannot unload it.
    EXPECT_EQ(state.locksInsideBox, before + 2);
    EXPECT_EQ(ModuleLockCount(), before);  // and gone once Exec returned
}

}  // namespace
