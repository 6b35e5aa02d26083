// The COM fuzzer's steps on the commands and the box, the owner link, worker
// threads and a host's teardown; RunStep, which plays any step (com_fuzz_steps.h).
#include <windows.h>
#include <objbase.h>
#include <docobj.h>
#include <ocidl.h>
#include <shlguid.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/com/com_fuzz_choice.h"
#include "fuzz/com/com_fuzz_faults.h"
#include "fuzz/com/com_fuzz_sequences.h"
#include "fuzz/com/com_fuzz_steps.h"
#include "tests/windows/fault_sweep/fault_answers.h"

namespace com_fuzz {

namespace {

// ---- commands ------------------------------------------------------------------------

void DoQueryStatus(const Step& step) {
    // A step whose reference does not pass this check is skipped without counting as a failure.
    // The other steps that work through a button reference begin the same way.
    if (!ValidOurRef(step.a[0])) return;
    const std::uint32_t group = step.a[1] % kGroupCount;
    const ULONG count = step.a[2] % 5;
    const bool textGiven = step.a[3] % 2 == 1;
    int temporary = -1;
    // InterfaceFor may have to take a reference of its own to reach the command target. Its index
    // then lands in temporary and is given back at the end of the step; a value still at -1 means
    // there is nothing to release.
    IUnknown* target = InterfaceFor(static_cast<int>(step.a[0]), kIOleCommandTarget, &temporary, "QueryStatus");
    if (target == nullptr) return;
    OLECMD commands[6];
    // The count passed is 0 to 4, so the last two of the six entries lie past the end and reveal a
    // write beyond it. With a[4] = 5 the first id is 5 % 3 = 2 and the second is (5 + 7919) % 400
    // = 324. Each cmdf starts with its own marker.
    for (ULONG i = 0; i < 6; ++i) {
        commands[i].cmdID = (step.a[4] + i * 7919u) % (i == 0 ? 3u : 400u);
        commands[i].cmdf = 0xA5A50000u + i;
    }
    struct {
        OLECMDTEXT text;
        WCHAR more[8];
    } text;
    // One byte value fills the structure and the spare characters behind it, so a change to any
    // byte can be seen below. The text must stay as it was even when it is passed in.
    std::memset(&text, 0x5A, sizeof(text));
    // A null array is passed only together with a count of 0, and then only for an even a[5], so
    // the empty query is tried with and without an array.
    const HRESULT result = static_cast<IOleCommandTarget*>(target)->QueryStatus(
        GroupFor(group), count, count == 0 && step.a[5] % 2 == 0 ? nullptr : commands, textGiven ? &text.text : nullptr);
    Kind(std::string("QueryStatus(") + GroupName(group) + ", " + (count == 0 ? "0" : "n") + (textGiven ? ", text)" : ")"));
    const bool known = group == 1;
    if (result != (known ? S_OK : OLECMDERR_E_UNKNOWNGROUP)) {
        Fail("QueryStatus(%s, %lu) answered 0x%08lX", GroupName(group), count, static_cast<unsigned long>(result));
    }
    // With the known group and count = 2, entries 0 and 1 must carry both flags whatever their ids
    // are, while entries 2 to 5 keep their markers. With any other group all six keep them.
    for (ULONG i = 0; i < 6; ++i) {
        const DWORD expected = known && i < count ? (OLECMDF_SUPPORTED | OLECMDF_ENABLED) : 0xA5A50000u + i;
        if (commands[i].cmdf != expected) Fail("QueryStatus left cmdf[%lu] = 0x%08lX", i, commands[i].cmdf);
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(&text);
    for (std::size_t i = 0; i < sizeof(text); ++i) {
        if (bytes[i] != 0x5A) {
            Fail("QueryStatus wrote into the command text");
            break;
        }
    }
    if (temporary >= 0) ReleaseRef(temporary, "QueryStatus");
}

// A box opened by Exec: the timer that runs the steps inside it, then closes it.
struct BoxFrame {
    // Thread timers have no window to tell them apart, so the callbacks find their frame by
    // comparing this id and closeTimer with the id they are given.
    UINT_PTR runTimer = 0;
    UINT_PTR closeTimer = 0;
    // Still false after Exec has returned when the timer never fired during the call, which DoExec
    // takes to mean that no box appeared.
    bool ran = false;
    // The boxes open before this Exec. With boxes nested, the difference from this set is what
    // tells the new box from the outer ones.
    std::set<HWND> before;
    HWND box = nullptr;
    std::wstring text;
    HWND owner = nullptr;
    const std::vector<StepLineRecord>* inside = nullptr;  // replay: the lines to play inside the box
    std::uint32_t generate = 0;  // generation: how many steps to choose inside the box
    std::uint32_t closeDelay = 0;
};
// A stack of pointers to the local frames of the DoExec calls now running, innermost last. An Exec
// played inside a box pushes above the outer frame and pops again before the outer Exec can
// return.
std::vector<BoxFrame*> g_frames;

// A box is recognised by the system's dialog class name together with the expected caption.
// Returning TRUE keeps the enumeration going, so nested boxes are all collected.
BOOL CALLBACK CollectBox(HWND window, LPARAM param) {
    wchar_t className[16] = {}, caption[64] = {};
    GetClassNameW(window, className, 16);
    GetWindowTextW(window, caption, 64);
    if (lstrcmpW(className, L"#32770") == 0 && lstrcmpW(caption, kCaption) == 0) {
        reinterpret_cast<std::set<HWND>*>(param)->insert(window);
    }
    return TRUE;
}
// Looks at the calling thread's windows alone, so a box of the same look on another thread is not
// mistaken for one of ours.
std::set<HWND> OpenBoxes() {
    std::set<HWND> boxes;
    EnumThreadWindows(GetCurrentThreadId(), CollectBox, reinterpret_cast<LPARAM>(&boxes));
    return boxes;
}

// SetTimer repeats until it is killed, so the timer goes first. Posting the OK command, instead of
// destroying the window, lets the box end its own modal loop and Exec return in the ordinary way.
void CALLBACK CloseBox(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    for (BoxFrame* frame : g_frames) {
        if (frame->closeTimer == id) PostMessageW(frame->box, WM_COMMAND, IDOK, 0);
    }
}

// Runs from the modal loop of the box, while Exec is still on the stack. It records what the box
// looks like before any inner step can change the windows, plays the inner steps, and only then
// arranges for the box to close.
void RunInsideBox(BoxFrame* frame) {
    frame->ran = true;
    EndFault();  // the steps inside the box are not the faulted step
    NoteProgress();
    for (HWND box : OpenBoxes()) {
        if (frame->before.count(box) == 0) frame->box = box;
    }
    if (frame->box != nullptr) {
        wchar_t text[1024] = {};
        // Text longer than 1023 characters is cut to fit; DoExec compares the result with the two
        // texts it accepts.
        GetDlgItemTextW(frame->box, 0xFFFF, text, 1024);
        frame->text = text;
        frame->owner = GetWindow(frame->box, GW_OWNER);
    }
    // The depth is raised around the inner steps so that they are played and logged as belonging
    // to this box. Given lines win over the chooser, which makes a replay play what was recorded
    // instead of choosing anew.
    ++g.execDepth;
    if (frame->inside != nullptr) PlayLines(*frame->inside, g.execDepth);
    else if (g_chooser != nullptr) PlayGenerated(frame->generate, g.execDepth);
    --g.execDepth;
    // Started after the inner steps have ended, so none of them finds the box closed by this
    // timer. The delay is 1 to 60 ms, as closeDelay is 0 to 59.
    if (frame->box != nullptr) frame->closeTimer = SetTimer(nullptr, 0, 1 + frame->closeDelay, CloseBox);
}

// The timer is killed before anything else because the inner steps can open boxes that pump
// messages, and a repeating timer would fire again there.
void CALLBACK RunBoxTimer(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    for (BoxFrame* frame : g_frames) {
        if (frame->runTimer == id && !frame->ran) {
            RunInsideBox(frame);
            // Leaving at once matters: an Exec among the inner steps pushes onto g_frames and may
            // move its storage, so the loop's iterator must not be used after RunInsideBox.
            return;
        }
    }
}

// Null counts as valid because a box without an owner is an expected case; only a handle that no
// longer names a window is not.
bool ValidWindow(HWND window) { return window == nullptr || IsWindow(window); }

void DoExec(const Step& step, const std::vector<StepLineRecord>* inside) {
    if (!ValidOurRef(step.a[0])) return;
    const std::uint32_t group = step.a[1] % kGroupCount;
    // Picks 0, 1, 2 or a value at the top of the range. With a[2] = 5 the command is 1; with a[2]
    // = 7 it is 0xFFFFFFFF - 1 = 0xFFFFFFFE, since 7 % 4 is 3 and 7 % 3 is 1.
    const DWORD command = step.a[2] % 4 == 3 ? 0xFFFFFFFFu - step.a[2] % 3 : step.a[2] % 4;
    int temporary = -1;
    IUnknown* target = InterfaceFor(static_cast<int>(step.a[0]), kIOleCommandTarget, &temporary, "Exec");
    if (target == nullptr) return;
    // Read now, because the steps inside the box may release the reference the call was made
    // through, and the button is still needed afterwards.
    const int buttonIndex = g.refs[step.a[0]].button;
    // These are the combinations expected to open a box; only for them are timers, a frame and an
    // extra reference in the model set up.
    const bool shows = group == 0 && command <= 1;
    VARIANT in, out;
    // Both arguments are filled with a known byte so that any write to them can be seen. They are
    // handed over when a[5] is odd; otherwise Exec gets null for both.
    std::memset(&in, 0x3C, sizeof(in));
    std::memset(&out, 0x3C, sizeof(out));
    const bool variants = step.a[5] % 2 == 1;
    BoxFrame frame;
    frame.generate = step.a[3];
    frame.closeDelay = step.a[4] % 60;
    frame.inside = inside;
    if (shows) {
        // Taken before Exec, since a snapshot made later would already contain the new box and
        // RunInsideBox could not pick it out.
        frame.before = OpenBoxes();
        frame.runTimer = SetTimer(nullptr, 0, 1 + step.a[4] % 20, RunBoxTimer);
        // Exec keeps the button (and the module) for as long as the box is open.
        g.buttons[buttonIndex].execs++;
        // Raised before the call, so the count checks of steps inside the box already see the
        // reference that Exec holds.
        g.buttons[buttonIndex].count++;
        g_frames.push_back(&frame);
    }
    // The window as it was when Exec was called. Steps inside the box can set another site or
    // attach an owner, which must not change the owner expected of a box that is already open.
    const HWND window = g.buttons[buttonIndex].window;
    Kind(std::string("Exec(") + GroupName(group) + ", " + std::to_string(static_cast<int>(command) > 3 ? -1 : static_cast<int>(command)) +
         (variants ? ", variants)" : ")") + (shows && g.execDepth > 0 ? " inside a box" : ""));
    const HRESULT result = static_cast<IOleCommandTarget*>(target)->Exec(
        GroupFor(group), command, step.a[5] % 3, variants ? &in : nullptr, variants ? &out : nullptr);
    NoteProgress();
    // The group is judged before the command: another group with command 0 expects the unknown
    // group answer, while command 2 in the null group expects not supported.
    const HRESULT expected = group != 0 ? OLECMDERR_E_UNKNOWNGROUP : command > 1 ? OLECMDERR_E_NOTSUPPORTED : S_OK;
    // A click whose failed system call left nothing to show says so, and shows no box.
    const char* injected = EndFault();
    // A failing answer is excused only if the command should have shown a box, a system call was
    // really made to fail, and the fault rules accept this answer for it. Otherwise the usual
    // expectation stands.
    const bool faulted = shows && injected != nullptr && result != S_OK && faults::ClickMayAnswer(result, injected);
    if (faulted) Kind(std::string("Exec failed by ") + injected);
    if (result != expected && !faulted) {
        Fail("Exec(%s, %lu) answered 0x%08lX, expected 0x%08lX", GroupName(group), static_cast<unsigned long>(command),
             static_cast<unsigned long>(result), static_cast<unsigned long>(expected));
    }
    const auto* inBytes = reinterpret_cast<const unsigned char*>(&in);
    const auto* outBytes = reinterpret_cast<const unsigned char*>(&out);
    for (std::size_t i = 0; i < sizeof(VARIANT); ++i) {
        if (inBytes[i] != 0x3C || outBytes[i] != 0x3C) {
            Fail("Exec touched its VARIANT arguments");
            break;
        }
    }
    if (shows) {
        // If no box ran its loop, the timer is still pending. Left alive, it would fire in some
        // later message loop, after the frame it belongs to is gone.
        KillTimer(nullptr, frame.runTimer);
        g_frames.pop_back();
        // Looked up again by index instead of being kept from before the call, because steps
        // inside the box can add buttons and move the elements.
        ButtonModel& button = g.buttons[buttonIndex];
        // The reference Exec kept across the box is given back as it returns.
        button.execs--;
        button.count--;
        // Inner steps may have released all other references, leaving Exec's as the last: a count
        // of 1 before the call becomes 2 during it, 1 after such a release and 0 here. An
        // aggregated button is left out, as its death is recorded by the final release of its
        // outer unknown.
        if (button.count == 0 && !button.aggregated) ButtonDied(buttonIndex);
        if (!frame.ran) {
            // No box appeared: only an owner window that is gone can explain that.
            if (ValidWindow(window) && !faulted) Fail("Exec(null, %lu) showed no box (owner %p)", static_cast<unsigned long>(command), static_cast<void*>(window));
            Kind("Exec with a destroyed owner window: no box");
            // The steps meant for the inside are played all the same, one level deeper, so that a
            // sequence keeps its nested lines whether or not the box appeared.
            ++g.execDepth;
            if (frame.inside != nullptr) PlayLines(*frame.inside, g.execDepth);
            else if (g_chooser != nullptr) PlayGenerated(frame.generate, g.execDepth);
            --g.execDepth;
        } else if (frame.box == nullptr) {
            Fail("Exec(null, %lu): no box found while its modal loop ran", static_cast<unsigned long>(command));
        } else {
            if (frame.text != kDisabledPluginText && frame.text != kExplorerText) {
                Fail("the box shows neither of the two texts: \"%ls\"", frame.text.c_str());
            }
            // Ownership is compared while the expected window still exists, or is null; for a
            // window destroyed in the meantime there is nothing reliable to compare.
            if (ValidWindow(window) && frame.owner != window) {
                Fail("the box is owned by %p, the model expects %p", static_cast<void*>(frame.owner), static_cast<void*>(window));
            }
            Kind(window == nullptr ? "box without owner" : IsWindow(window) ? "box owned by a window" : "box with a destroyed owner window");
        }
    }
    // Unlike in the other steps, the live flag is tested too: the steps inside the box may already
    // have released this temporary reference, and releasing it twice would upset the counts.
    if (temporary >= 0 && g.refs[temporary].live) ReleaseRef(temporary, "Exec");
}

// ---- the owner link ----------------------------------------------------------------------

// The link's own slots, called as the owner component calls them.
BOOL CallAttach(IUnknown* link, FakeOwner* owner) { return static_cast<IButtonOwnerLink*>(link)->AttachOwner(owner); }
// The cast does no query, so link must be a pointer obtained as the owner link interface, such as
// one from InterfaceFor or QueryRef.
BOOL CallDetach(IUnknown* link) { return static_cast<IButtonOwnerLink*>(link)->DetachOwner(); }

}  // namespace

// The owner's last reference may go during the call, and its callback may come back here for the
// same button. It then finds the owner already at -1, leaves attachedRefs alone and still expects
// TRUE, so a repeated detach is an accepted call.
void DetachOn(IUnknown* link, int buttonIndex, const char* where) {
    ButtonModel& button = g.buttons[buttonIndex];
    // The field is cleared before the owner's reference is given back.
    if (button.owner >= 0) {
        g.owners[button.owner].attachedRefs--;
        button.owner = -1;
    }
    const BOOL result = CallDetach(link);
    if (result != TRUE) Fail("%s: DetachOwner answered %d", where, result);
}

namespace {

void DoAttach(const Step& step) {
    if (!ValidOurRef(step.a[0])) return;
    const int buttonIndex = g.refs[step.a[0]].button;
    // The owner component detaches before it attaches again.
    if (g.buttons[buttonIndex].owner >= 0) return;
    int temporary = -1;
    IUnknown* link = InterfaceFor(static_cast<int>(step.a[0]), kIButtonOwnerLink, &temporary, "AttachOwner");
    if (link == nullptr) return;
    const std::uint32_t windowChoice = step.a[1] % 3;
    const auto recordAction = static_cast<OwnerRecordAction>(step.a[2] % static_cast<int>(OwnerRecordAction::Count));
    const auto finalAction = static_cast<OwnerFinalAction>(step.a[3] % static_cast<int>(OwnerFinalAction::Count));
    OwnerModel model;
    model.owner = std::make_unique<FakeOwner>();
    FakeOwner* owner = model.owner.get();
    owner->name = "owner " + std::to_string(g.owners.size());
    // Choice 0 gives a live window, 1 none, and 2 a handle whose window is destroyed, which later
    // decides what kind of box Exec is expected to show.
    owner->record.window = windowChoice == 0 ? g.ownerWindow : windowChoice == 1 ? nullptr : g.deadWindow;
    // This program's own reference comes first, so nothing during the set-up or the attach can
    // bring the owner to its final release.
    owner->AddRef();
    model.ourRefs = 1;
    g.owners.push_back(std::move(model));
    // The callbacks capture this index instead of a reference, because g.owners grows with later
    // attaches and its elements may move.
    const int ownerIndex = static_cast<int>(g.owners.size()) - 1;
    // An owner that calls the button back holds its own reference on the link.
    if (recordAction != OwnerRecordAction::None || finalAction == OwnerFinalAction::DetachAgain) {
        const int held = QueryRef(static_cast<int>(step.a[0]), kIButtonOwnerLink, false, "AttachOwner");
        if (held >= 0) {
            g.refs[held].holder = Holder::Owner;
            g.owners[ownerIndex].heldRef = held;
        }
    }
    // Runs while AttachOwner is still in progress. Without a live held reference there is no
    // button to call, so the action is dropped.
    owner->onRecord = [ownerIndex, recordAction]() {
        const int held = g.owners[ownerIndex].heldRef;
        if (held < 0 || !g.refs[held].live) return;
        if (recordAction == OwnerRecordAction::Detach) {
            Kind("owner detaches inside GetOwnerRecord");
            DetachOn(g.refs[held].pointer, g.refs[held].button, "DetachOwner inside GetOwnerRecord");
        } else if (recordAction == OwnerRecordAction::ReleaseHeld) {
            Kind("owner releases its button reference inside GetOwnerRecord");
            ReleaseRef(held, "Release inside GetOwnerRecord");
            // Cleared so that the final release below does not give the same reference back a
            // second time.
            g.owners[ownerIndex].heldRef = -1;
        }
    };
    // The detach needs the held button reference and therefore comes before its release. Whatever
    // the action, a reference still held is given back here, as the owner has no later chance to
    // do so.
    owner->onFinalRelease = [ownerIndex, finalAction]() {
        const int held = g.owners[ownerIndex].heldRef;
        if (finalAction == OwnerFinalAction::DetachAgain && held >= 0 && g.refs[held].live) {
            Kind("owner's final Release: DetachOwner again");
            DetachOn(g.refs[held].pointer, g.refs[held].button, "DetachOwner from the owner's final Release");
        }
        if (finalAction == OwnerFinalAction::FreeLibraries) {
            Kind("owner's final Release: CoFreeUnusedLibraries");
            CoFreeUnusedLibraries();
            CheckStillMappedOrUnused("the owner's final Release");
        }
        if (held >= 0 && g.refs[held].live) ReleaseRef(held, "the owner's final Release");
        g.owners[ownerIndex].heldRef = -1;
    };
    ButtonModel& button = g.buttons[buttonIndex];
    // The model shows the owner as attached before the call, because onRecord may detach during
    // it. In that case attachedRefs goes from 0 to 1 and back to 0, and the button ends without an
    // owner.
    button.owner = ownerIndex;
    g.owners[ownerIndex].attachedRefs++;
    Kind(std::string("AttachOwner(window ") + (windowChoice == 0 ? "live" : windowChoice == 1 ? "null" : "destroyed") +
         ", record action " + std::to_string(static_cast<int>(recordAction)) + ", final action " +
         std::to_string(static_cast<int>(finalAction)) + ")");
    const BOOL result = CallAttach(link, owner);
    if (result != TRUE) Fail("AttachOwner answered %d", result);
    if (owner->recordCalls != 1) Fail("AttachOwner asked for the owner's record %d times", owner->recordCalls);
    // The model takes the window from the record even if the owner detached itself during the
    // call, because DetachOn leaves the window alone.
    g.buttons[buttonIndex].window = owner->record.window;
    if (temporary >= 0) ReleaseRef(temporary, "AttachOwner");
}

void DoDetach(const Step& step) {
    if (!ValidOurRef(step.a[0])) return;
    const int buttonIndex = g.refs[step.a[0]].button;
    // Exactly one DetachOwner per AttachOwner.
    if (g.buttons[buttonIndex].owner < 0) return;
    int temporary = -1;
    IUnknown* link = InterfaceFor(static_cast<int>(step.a[0]), kIButtonOwnerLink, &temporary, "DetachOwner");
    if (link == nullptr) return;
    Kind("DetachOwner");
    DetachOn(link, buttonIndex, "DetachOwner");
    if (temporary >= 0) ReleaseRef(temporary, "DetachOwner");
}

void DoOwnerRequest(const Step& step) {
    if (!ValidOurRef(step.a[0])) return;
    int temporary = -1;
    IUnknown* link = InterfaceFor(static_cast<int>(step.a[0]), kIButtonOwnerLink, &temporary, "OwnerRequest");
    if (link == nullptr) return;
    // Multiples of four, 0 included, become the value with all bits set; a[1] = 5 is passed as 5.
    // The answer must be FALSE for all of them.
    const DWORD value = step.a[1] % 4 == 0 ? 0xFFFFFFFFu : step.a[1];
    Kind("OwnerRequest");
    const BOOL result = static_cast<IButtonOwnerLink*>(link)->OwnerRequest(value);
    if (result != FALSE) Fail("OwnerRequest(%lu) answered %d", static_cast<unsigned long>(value), result);
    if (temporary >= 0) ReleaseRef(temporary, "OwnerRequest");
}

void DoOwnerRelease(const Step& step) {
    if (step.a[0] >= g.owners.size() || g.owners[step.a[0]].ourRefs == 0) return;
    // The model is lowered before Release, because this may be the final one and its callback runs
    // inside the call.
    g.owners[step.a[0]].ourRefs--;
    Kind("owner released by its creator");
    g.owners[step.a[0]].owner->Release();
}

// ---- threads -----------------------------------------------------------------------------

// A worker's burst: its own buttons (apartment objects stay on their thread),
// the shared class object and module lock. Everything it takes it gives back.
struct Worker {
    // Each worker makes its choices from its own seed, so its choices do not depend on how the
    // threads are scheduled.
    std::uint64_t seed;
    GetClassObjectFunction get;
    // Kept for comparing addresses after the threads have ended; the reference itself is released
    // by the worker.
    IUnknown* classObject = nullptr;
    std::string failure;
};

// param points into the vector in DoThreads, which stays alive because that step waits for the
// threads. Problems go into worker.failure, first one only, and are reported on the main thread
// after the wait.
DWORD WINAPI WorkerBurst(void* param) {
    Worker& worker = *static_cast<Worker*>(param);
    SeededChooser choose(worker.seed);
    const bool sta = choose.Chance(50);
    const HRESULT initialised = CoInitializeEx(nullptr, sta ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
    auto fail = [&](const char* what) {
        if (worker.failure.empty()) worker.failure = what;
    };
    IClassFactory* factory = nullptr;
    if (worker.get(kPelmoBtnClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK || factory == nullptr) {
        fail("a worker thread got no class object");
    } else {
        worker.classObject = factory;
        const std::uint32_t rounds = 5 + choose.Below(30);
        for (std::uint32_t round = 0; round < rounds; ++round) {
            // Cases 2 and 3 share the default branch, so about half the rounds make a button and
            // the rest exercise the shared class object.
            switch (choose.Below(4)) {
                case 0:
                    // Other threads change the same count at the same moment, so only lower bounds
                    // can be tested: this worker's own reference makes 1, and its AddRef at least
                    // 2.
                    if (factory->AddRef() < 2) fail("a worker's class object AddRef answered less than 2");
                    if (factory->Release() < 1) fail("a worker's class object Release answered less than 1");
                    break;
                case 1:
                    if (factory->LockServer(TRUE) != S_OK || factory->LockServer(FALSE) != S_OK) fail("a worker's LockServer failed");
                    break;
                default: {
                    IOleCommandTarget* target = nullptr;
                    if (factory->CreateInstance(nullptr, IID_IOleCommandTarget, reinterpret_cast<void**>(&target)) != S_OK || target == nullptr) {
                        fail("a worker's CreateInstance failed");
                        break;
                    }
                    IObjectWithSite* withSite = nullptr;
                    if (target->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite)) != S_OK) fail("a worker's button refused IObjectWithSite");
                    OLECMD commands[2] = {{0, 0}, {7, 0}};
                    // Ids 0 and 7 are both asked about; 3 is the supported flag (1) plus the
                    // enabled flag (2).
                    if (target->QueryStatus(&CLSID_ToolbarExtButtons, 2, commands, nullptr) != S_OK || commands[1].cmdf != 3) fail("a worker's QueryStatus");
                    if (target->Exec(&CLSID_ToolbarExtButtons, 0, 0, nullptr, nullptr) != OLECMDERR_E_UNKNOWNGROUP) fail("a worker's Exec(group)");
                    if (target->Exec(nullptr, 2 + choose.Below(5), 0, nullptr, nullptr) != OLECMDERR_E_NOTSUPPORTED) fail("a worker's Exec(2..)");
                    FakeSite site(static_cast<SiteKind>(choose.Below(4)), nullptr);
                    site.name = "a worker's site";
                    // The site lives on the stack, so the worker holds a reference throughout.
                    // Once the button is gone the count must be back at 1, which proves that the
                    // button returned whatever it took.
                    site.AddRef();
                    if (withSite != nullptr) {
                        if (withSite->SetSite(&site) != S_OK) fail("a worker's SetSite");
                        // In about half the cases the site is left in place, so the button's last
                        // Release has to give it back.
                        if (choose.Chance(50) && withSite->SetSite(nullptr) != S_OK) fail("a worker's SetSite(NULL)");
                        if (withSite->Release() != 1) fail("a worker's button count after IObjectWithSite's Release");
                    }
                    if (target->Release() != 0) fail("a worker's button did not end at its last Release");
                    if (site.refCount != 1) fail("a worker's button kept its site");
                    site.ended = true;
                    break;
                }
            }
        }
        factory->Release();
    }
    // Done after the class object is released, and only if the initialisation succeeded, since the
    // two calls must balance.
    if (SUCCEEDED(initialised)) CoUninitialize();
    return 0;
}

void DoThreads(const Step& step) {
    if (Failed()) return;
    auto get = Export<GetClassObjectFunction>("DllGetClassObject");
    if (get == nullptr) return;
    const std::uint32_t count = 1 + step.a[0] % 4;
    // Sized once and not grown afterwards, because the threads hold pointers to its elements.
    std::vector<Worker> workers(count);
    std::vector<HANDLE> threads;
    for (std::uint32_t i = 0; i < count; ++i) {
        // With a[1] = 3 the workers get seeds 768, 769 and so on; the shift keeps steps with
        // different a[1] from sharing seeds.
        workers[i].seed = (static_cast<std::uint64_t>(step.a[1]) << 8) + i;
        workers[i].get = get;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        HANDLE thread = CreateThread(nullptr, 0, WorkerBurst, &workers[i], 0, nullptr);
        if (thread != nullptr) threads.push_back(thread);
    }
    Kind("worker threads x" + std::to_string(count));
    const DWORD waited = WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, 30000);
    // Running on is not possible here, as unfinished threads would still use the workers that
    // leave scope with this step.
    if (waited == WAIT_TIMEOUT) DieWith(4, "worker threads did not end within 30 s");
    for (HANDLE thread : threads) CloseHandle(thread);
    g.classCached = true;
    for (const Worker& worker : workers) {
        if (!worker.failure.empty()) Fail("%s", worker.failure.c_str());
        if (worker.classObject != nullptr) {
            // If no class object is known yet, the first worker's pointer becomes the reference
            // for the other workers and for later steps.
            if (g.classObject == nullptr) g.classObject = worker.classObject;
            if (worker.classObject != g.classObject) Fail("worker threads saw two class objects");
        }
    }
}

// Everything this program holds given back in a random order, as a host
// tearing down in no particular order does; callbacks of the foreign objects
// run wherever their last reference happens to go.
void DoDropAll(const Step& step) {
    // With a[0] = 1 and a[1] = 5 the seed is 65541, so a replayed line gives the same order.
    SeededChooser order((static_cast<std::uint64_t>(step.a[0]) << 16) | step.a[1]);
    Kind("everything given back in a random order");
    for (;;) {
        if (Failed()) return;
        // Rebuilt for each release, because callbacks run by the last one may have given back
        // other references that an older list would still name.
        std::vector<std::pair<int, int>> held;  // (what, index)
        for (int i : LiveFactoryRefs()) held.push_back({0, i});
        for (int i : LiveOurRefs()) held.push_back({1, i});
        for (int i : HeldSites()) held.push_back({2, i});
        for (int i : HeldOwners()) held.push_back({3, i});
        // A lock can be undone only through a class object reference, so it is offered only while
        // one is live.
        if (g.serverLocks > 0 && !LiveFactoryRefs().empty()) held.push_back({4, LiveFactoryRefs()[0]});
        if (held.empty()) break;
        const auto pick = held[order.Below(static_cast<std::uint32_t>(held.size()))];
        Step one;
        one.a[0] = static_cast<std::uint32_t>(pick.second);
        switch (pick.first) {
            case 0: DoFactoryRelease(one); break;
            case 1: ReleaseRef(pick.second, "dropall"); break;
            case 2: DoSiteRelease(one); break;
            case 3: DoOwnerRelease(one); break;
            // With a[1] = 0 and at least one lock counted, DoLockServer takes its unlocking
            // branch.
            default: one.a[1] = 0; DoLockServer(one); break;
        }
        CheckCounts("dropall");
    }
    if (step.a[2] % 2 == 0) {
        CoFreeUnusedLibraries();
        CheckStillMappedOrUnused("dropall");
    }
}

}  // namespace

// ---- playing steps -------------------------------------------------------------------------

void RunStep(const Step& step, const std::vector<StepLineRecord>* inside) {
    // Nothing more is played after a failure, so later steps do not act on a model that has
    // already parted from the module.
    if (Failed()) return;
    NoteProgress();
    ++g_totalSteps;
    // Printed before the step runs, so a crash leaves the step that caused it as the last line.
    if (g_trace) std::fprintf(stderr, "%s\n", StepLine(step, g.execDepth).c_str());
    const std::string& op = step.op;
    BeginFault();
    if (op == "fault") DoFault(step);
    else if (op == "getclass") DoGetClassObject(step);
    else if (op == "faddref") DoFactoryAddRef(step);
    else if (op == "frelease") DoFactoryRelease(step);
    else if (op == "fqi") DoFactoryQi(step);
    else if (op == "lockserver") DoLockServer(step);
    else if (op == "create") DoCreate(step);
    else if (op == "aggregate") DoAggregate(step);
    else if (op == "inner") DoInnerProbe(step);
    else if (op == "canunload") DoCanUnload(step);
    else if (op == "freelibs") DoFreeLibraries(step);
    else if (op == "reload") DoReload(step);
    else if (op == "qi") DoQi(step);
    else if (op == "addref") DoAddRefButton(step);
    else if (op == "release") DoReleaseButton(step);
    else if (op == "newsite") DoNewSite(step);
    else if (op == "setsite") DoSetSite(step);
    else if (op == "siterelease") DoSiteRelease(step);
    else if (op == "getsite") DoGetSite(step);
    else if (op == "status") DoQueryStatus(step);
    else if (op == "exec") DoExec(step, inside);
    else if (op == "attach") DoAttach(step);
    else if (op == "detach") DoDetach(step);
    else if (op == "request") DoOwnerRequest(step);
    else if (op == "ownerrelease") DoOwnerRelease(step);
    else if (op == "threads") DoThreads(step);
    else if (op == "dropall") DoDropAll(step);
    // The fault is closed before the counts are checked, so the check itself does not run with a
    // system call set to fail.
    FinishFault(op);
    CheckCounts(op.c_str());
}

}  // namespace com_fuzz
