// The COM fuzzer's sequences: generated, played, read, written and shrunk
// (com_fuzz_sequences.h).
#include "fuzz/com/com_fuzz_sequences.h"

#include "fuzz/com/com_fuzz_faults.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace com_fuzz {

// Drives whole runs of the fuzzer against the shared model `g`: a sequence starts with an empty
// model and a class object, plays its steps, then gives everything back and expects the module to
// unload. Steps come either from a chooser that looks at the model before each draw, or from the
// lines of a file. Either way they pass through RunStep and are noted in `g_log`, whose lines can
// be written out in the format the reader here accepts. Start, play and end must run in that
// order, since the end checks what the earlier steps left in `g`. Shrinking never plays in this
// process: it replays shortened files in child processes and keeps the cuts that still fail.
SequenceLog g_log;
Chooser* g_chooser = nullptr;  // generation mode; null while replaying

// Writes the log as played so far, in the format ReadSequenceFile takes back. The result is text
// for a message: the path, or a bracketed note when the file cannot be opened. The name depends on
// the seed alone, so a second write for the same seed replaces the first.
std::string WriteSequence(const std::string& failure) {
    char name[64];
    std::snprintf(name, sizeof(name), "com-%llu.seq", static_cast<unsigned long long>(g_log.seed));
    const std::string path = g_log.outDir + "\\" + name;
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return "(could not write " + path + ")";
    std::fprintf(file, "# com_fuzz sequence; replay: com_fuzz replay FILE\n# failure: %s\n", failure.c_str());
    std::fprintf(file, "seed %llu\nmode %s\n", static_cast<unsigned long long>(g_log.seed), g_log.mode.c_str());
    for (const std::string& line : g_log.lines) std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
    return path;
}

namespace {

// Gives back an element of `live`, not its position: with {2, 5, 9} and a draw of 1 the result is
// 5. An empty list gives 0xFFFFFFFF and draws nothing from the chooser.
std::uint32_t PickFrom(Chooser& choose, const std::vector<int>& live) {
    return live.empty() ? 0xFFFFFFFFu : static_cast<std::uint32_t>(live[choose.Below(static_cast<std::uint32_t>(live.size()))]);
}

// Chooses one step that is legal in the model's state.
Step Generate(Chooser& choose, int depth) {
    const std::vector<int> refs = LiveOurRefs();
    const std::vector<int> factories = LiveFactoryRefs();
    Step step;
    // All six arguments get a raw value below 65536 before the operation is known; the code
    // further down overwrites the ones that must name something live or stay in a small range.
    for (std::uint32_t& value : step.a) value = choose.Below(1u << 16);
    for (;;) {
        // An operation the model cannot serve now is dropped by `continue` and the pick is drawn
        // again. "getclass" has no condition, so there is a legal choice in every state.
        const std::uint32_t pick = choose.Below(100);
        if (pick < 6) step.op = "getclass";
        else if (pick < 9) step.op = "faddref";
        else if (pick < 13) step.op = "frelease";
        else if (pick < 15) step.op = "fqi";
        else if (pick < 18) step.op = "lockserver";
        else if (pick < 26) step.op = "create";
        else if (pick < 30) step.op = "aggregate";
        else if (pick < 32) step.op = "inner";
        else if (pick < 33) step.op = "canunload";
        else if (pick < 35) step.op = "freelibs";
        else if (pick < 36) step.op = "reload";
        else if (pick < 43) step.op = "qi";
        else if (pick < 46) step.op = "addref";
        else if (pick < 54) step.op = "release";
        else if (pick < 59) step.op = "newsite";
        else if (pick < 66) step.op = "setsite";
        else if (pick < 69) step.op = "siterelease";
        else if (pick < 72) step.op = "getsite";
        else if (pick < 76) step.op = "status";
        else if (pick < 84) step.op = "exec";
        else if (pick < 88) step.op = "attach";
        else if (pick < 91) step.op = "detach";
        else if (pick < 92) step.op = "request";
        else if (pick < 95) step.op = "ownerrelease";
        else if (pick < 96) step.op = "threads";
        else if (pick < 98) step.op = "dropall";
        else step.op = "release";
        const std::string& op = step.op;
        const bool needsFactory = op == "faddref" || op == "frelease" || op == "fqi" || op == "lockserver" ||
                                  op == "create" || op == "aggregate";
        const bool needsRef = op == "qi" || op == "addref" || op == "release" || op == "setsite" || op == "getsite" ||
                              op == "status" || op == "exec" || op == "attach" || op == "detach" || op == "request";
        if (needsFactory && factories.empty()) continue;
        if (needsRef && refs.empty()) continue;
        // The raw argument becomes an index taken from the live entries, so the step does not go
        // through a reference the model already counts as released.
        if (needsFactory) step.a[0] = PickFrom(choose, factories);
        if (needsRef) step.a[0] = PickFrom(choose, refs);
        if (op == "lockserver" && g.serverLocks > 0 && choose.Chance(60)) step.a[1] = 0;
        if (op == "inner") {
            std::vector<int> aggregated;
            for (std::size_t i = 0; i < g.buttons.size(); ++i) {
                if (g.buttons[i].alive && g.buttons[i].aggregated) aggregated.push_back(static_cast<int>(i));
            }
            if (aggregated.empty()) continue;
            // Here the index is one into g.buttons, not into g.refs; only living aggregated
            // buttons qualify.
            step.a[0] = PickFrom(choose, aggregated);
        }
        if (op == "newsite") step.a[2] = refs.empty() ? 0xFFFFFFFFu : PickFrom(choose, refs);
        if (op == "setsite") {
            // 0 is no site; site i is i + 1.
            const std::vector<int> sites = HeldSites();
            step.a[1] = sites.empty() || choose.Chance(25) ? 0 : PickFrom(choose, sites) + 1;
        }
        if (op == "siterelease") {
            const std::vector<int> sites = HeldSites();
            if (sites.empty()) continue;
            step.a[0] = PickFrom(choose, sites);
        }
        if (op == "ownerrelease") {
            const std::vector<int> owners = HeldOwners();
            if (owners.empty()) continue;
            step.a[0] = PickFrom(choose, owners);
        }
        if (op == "exec") {
            // Mostly clicks; a box inside a box now and then, never deeper than three.
            if (choose.Chance(60)) {
                step.a[1] = 0;
                step.a[2] = choose.Below(2);
            }
            // The bound shrinks with depth: 0 to 7 at the top, 0 to 3 at depths 1 and 2, and 0
            // from depth 3 on, which is what ends the nesting.
            step.a[3] = depth >= 3 ? 0 : choose.Below(depth == 0 ? 8 : 4);
        }
        // Threads are played only at the top level; inside a box the pick is drawn again.
        if (op == "threads" && depth > 0) continue;
        return step;
    }
}

}  // namespace

// Plays up to `count` steps; a broken rule or an exhausted chooser ends it sooner. Each step is
// generated only after the one before has run, because Generate reads the live references from the
// model.
void PlayGenerated(std::uint32_t count, int depth) {
    for (std::uint32_t i = 0; i < count && !Failed(); ++i) {
        if (g_chooser->Exhausted()) return;
        const Step step = Generate(*g_chooser, depth);
        // Drawn only with --faults: without, the sequences stay the same.
        if (g_faults && Faultable(step.op) && g_chooser->Chance(30)) {
            // The fault is drawn after the step it precedes, but logged and run before it, so a
            // replay meets the two in the same order.
            const Step fault = GenerateFault(*g_chooser);
            g_log.lines.push_back(StepLine(fault, depth));
            RunStep(fault);
        }
        // Logged before it runs: if the step ends the process, it is already in the log. Steps
        // played inside it are then added behind it with a greater depth, the order PlayLines
        // relies on.
        g_log.lines.push_back(StepLine(step, depth));
        RunStep(step);
    }
}

// Replays lines of one depth; the deeper lines after an exec are played inside its box.
void PlayLines(const std::vector<StepLineRecord>& lines, int depth) {
    std::size_t at = 0;
    while (at < lines.size() && !Failed()) {
        const StepLineRecord& line = lines[at++];
        // A line whose depth differs here has no step of this level in front of it to belong to,
        // so it is passed over.
        if (line.depth != depth) continue;
        std::vector<StepLineRecord> inside;
        while (at < lines.size() && lines[at].depth > depth) inside.push_back(lines[at++]);
        // With depths 0, 1, 2, 0 the first step takes the lines of depth 1 and 2 as `inside`, and
        // the loop goes on at the second 0. The nested lines are logged when they are played, not
        // here.
        g_log.lines.push_back(StepLine(line.step, depth));
        RunStep(line.step, &inside);
    }
}

namespace {

// ---- a sequence from start to end ------------------------------------------------------

// Everything given back, as a host closing down does: links broken, then every reference.
void Cleanup() {
    if (g_trace) std::fprintf(stderr, "cleanup\n");
    // Each loop of the cleanup stops once a rule has broken, since from then on the model may no
    // longer match the real objects.
    for (std::size_t i = 0; i < g.buttons.size() && !Failed(); ++i) {
        ButtonModel& button = g.buttons[i];
        if (!button.alive) continue;
        // The detach needs an IButtonOwnerLink pointer the model has already seen; a button
        // without one is left attached here.
        if (button.owner >= 0 && button.interfaces[2] != nullptr) DetachOn(button.interfaces[2], static_cast<int>(i), "cleanup");
    }
    for (std::size_t i = 0; i < g.buttons.size() && !Failed(); ++i) {
        ButtonModel& button = g.buttons[i];
        // Site index -1 stands for no site. This comes before our references go, while the
        // interface pointer can still be called.
        if (button.alive && button.interfaces[0] != nullptr) SetSiteOn(button.interfaces[0], static_cast<int>(i), -1, "cleanup");
    }
    for (std::size_t i = 0; i < g.sites.size() && !Failed(); ++i) {
        while (g.sites[i].ourRefs > 0) {
            // The model's count drops before the call, so whatever the last Release sets off
            // already sees the reference as gone.
            g.sites[i].ourRefs--;
            g.sites[i].site->Release();
        }
    }
    for (std::size_t i = 0; i < g.owners.size() && !Failed(); ++i) {
        while (g.owners[i].ourRefs > 0) {
            g.owners[i].ourRefs--;
            g.owners[i].owner->Release();
        }
    }
    // LiveOurRefs returns a list of its own, so the loop is not disturbed when ReleaseRef changes
    // the model.
    for (int ref : LiveOurRefs()) {
        if (Failed()) break;
        ReleaseRef(ref, "cleanup");
    }
    // Owners left attached to buttons that ended keep the reference the
    // button took (by design); what they hold themselves they give back.
    for (OwnerModel& owner : g.owners) {
        // The held reference may have been given back during the sequence, hence the check of
        // `live` before releasing it.
        if (owner.heldRef >= 0 && g.refs[owner.heldRef].live && !Failed()) ReleaseRef(owner.heldRef, "cleanup");
        owner.heldRef = -1;
    }
    for (std::size_t i = 0; i < g.factories.size() && !Failed(); ++i) {
        if (!g.factories[i].live) continue;
        // DoFactoryRelease takes its index from a step's first argument, so a step is built just
        // to carry it.
        Step step;
        step.a[0] = static_cast<std::uint32_t>(i);
        DoFactoryRelease(step);
    }
    // The factory references are gone by now, so each round asks for a fresh class object, undoes
    // one lock through it and releases it. With two locks left that makes two rounds. This works
    // because a server lock belongs to the module, not to the factory pointer that took it.
    while (g.serverLocks > 0 && !Failed()) {
        auto get = Export<GetClassObjectFunction>("DllGetClassObject");
        IClassFactory* factory = nullptr;
        if (get == nullptr || get(kPelmoBtnClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK) {
            Fail("cleanup: no class object to give the server locks back");
            break;
        }
        factory->LockServer(FALSE);
        g.serverLocks--;
        factory->Release();
    }
    CheckCounts("cleanup");
    if (Failed()) return;
    for (std::size_t i = 0; i < g.buttons.size(); ++i) {
        if (g.buttons[i].alive) Fail("cleanup: button %zu is still alive with %ld references", i, g.buttons[i].count);
    }
    // The module may already be unmapped, and then there is nothing to ask. If it is still there,
    // S_OK is its answer that it can be unloaded.
    if (MappedModule() != nullptr) {
        auto canUnload = Export<CanUnloadFunction>("DllCanUnloadNow");
        if (canUnload == nullptr || canUnload() != S_OK) Fail("after the last release DllCanUnloadNow does not answer S_OK");
    }
}

void StartSequence(std::uint64_t seed, bool com) {
    // Replacing the whole model drops everything the last sequence recorded, so indexes into its
    // lists start at 0 again.
    g = Model();
    g.com = com;
    g_log.seed = seed;
    g_log.mode = com ? "com" : "direct";
    g_log.lines.clear();
    ClearFailure();
    // A module still mapped from before could carry references and locks that the new model knows
    // nothing about.
    if (MappedModule() != nullptr) Fail("the module is mapped before the sequence starts");
    g.liveWindow = CreateWindowExW(0, L"STATIC", L"browser", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr, nullptr, nullptr);
    g.ownerWindow = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 30, 30, 200, 100, nullptr, nullptr, nullptr, nullptr);
    g.deadWindow = CreateWindowExW(0, L"STATIC", L"gone", WS_OVERLAPPEDWINDOW, 50, 50, 200, 100, nullptr, nullptr, nullptr, nullptr);
    // The handle stays in the model after its window is destroyed, which gives the steps a window
    // handle that was once valid.
    DestroyWindow(g.deadWindow);
    if (!com) {
        g.library = std::make_unique<module_test::LoadedModule>(kModuleName);
        if (!g.library->Loaded()) Fail("the module could not be loaded");
    }
    NoteModuleMapped();
    // Every sequence starts with a class object in hand, as a host does.
    Step first;
    first.op = "getclass";
    first.a[1] = 6;
    first.a[2] = 1;
    // Logged like any other step, so a written sequence begins with it; PlayFile takes that line
    // out again.
    g_log.lines.push_back(StepLine(first, 0));
    RunStep(first);
}

void EndSequence() {
    // After a failure the cleanup and the unload checks are skipped, as the counts they rest on no
    // longer hold. The windows and the message queue are cleared in both cases.
    if (!Failed()) Cleanup();
    if (!Failed()) {
        if (g.com) {
            // The first argument is the unload delay; 0 asks the runtime to unload unused modules
            // at once, so the check on the next line can expect the module gone.
            CoFreeUnusedLibrariesEx(0, 0);
            if (MappedModule() != nullptr) Fail("the COM runtime did not unload the unused module");
        } else {
            // Destroying the LoadedModule gives up this program's own load. If the module is still
            // mapped afterwards, something else keeps it loaded.
            g.library.reset();
            if (MappedModule() != nullptr) Fail("FreeLibrary did not unload the module");
        }
    }
    if (g.liveWindow != nullptr) DestroyWindow(g.liveWindow);
    if (g.ownerWindow != nullptr) DestroyWindow(g.ownerWindow);
    // Stale posted messages (box closings) go now, not inside the next sequence's boxes.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

}  // namespace

bool PlaySeeded(std::uint64_t seed, std::uint32_t maxSteps, const std::vector<std::uint8_t>* bytes) {
    std::unique_ptr<Chooser> choose;
    if (bytes != nullptr) choose = std::make_unique<ByteChooser>(*bytes);
    else choose = std::make_unique<SeededChooser>(seed);
    // With bytes the mode is the first thing drawn from them. Otherwise the seed decides: 9 runs
    // through the COM runtime, 10 and 11 load the module directly.
    const bool com = bytes != nullptr ? choose->Chance(30) : seed % 3 == 0;
    StartSequence(seed, com);
    g_chooser = choose.get();
    // The length is at least 10, even for a smaller maxSteps. With maxSteps 50 it is 10 plus a
    // draw below 40, so 10 to 49; with 5 it is exactly 10.
    const std::uint32_t steps = 10 + choose->Below(maxSteps > 10 ? maxSteps - 10 : 1);
    PlayGenerated(steps, 0);
    // Cleared before the cleanup so that nothing called during it finds a chooser to generate
    // from, and because the chooser itself ends with this function.
    g_chooser = nullptr;
    EndSequence();
    return !Failed();
}

namespace {

// A replay file: "seed N", "mode com|direct", then "DEPTH OP A B C D E F" lines.
struct SequenceFile {
    std::uint64_t seed = 0;
    std::string mode = "direct";
    // Kept from the file's header so that a shrunk file can still say which rule broke.
    std::string failure;
    std::vector<StepLineRecord> lines;
};

bool ReadSequenceFile(const char* path, SequenceFile* sequence) {
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return false;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), file) != nullptr) {
        unsigned long long number = 0;
        char word[32] = {};
        // This test must come before the skipping of '#' lines below, as the failure text is
        // itself stored in such a line.
        if (std::strncmp(buffer, "# failure: ", 11) == 0) {
            sequence->failure = buffer + 11;
            if (!sequence->failure.empty() && sequence->failure.back() == '\n') sequence->failure.pop_back();
            continue;
        }
        if (buffer[0] == '#' || buffer[0] == '\n') continue;
        if (std::sscanf(buffer, "seed %llu", &number) == 1) {
            sequence->seed = number;
            continue;
        }
        if (std::sscanf(buffer, "mode %31s", word) == 1) {
            sequence->mode = word;
            continue;
        }
        StepLineRecord line;
        unsigned a[6] = {};
        // Depth and operation are enough for a line to count; arguments that are left out stay 0.
        // "0 qi 3" gives a[0] = 3 and zeros for the rest. A line with less than that is skipped.
        if (std::sscanf(buffer, "%d %31s %u %u %u %u %u %u", &line.depth, word, &a[0], &a[1], &a[2], &a[3], &a[4],
                        &a[5]) < 2) {
            continue;
        }
        line.step.op = word;
        for (int i = 0; i < 6; ++i) line.step.a[i] = a[i];
        // One fault line switches faults on for the process, so the file can be replayed without
        // the option being given again.
        if (line.step.op == "fault") g_faults = true;
        sequence->lines.push_back(line);
    }
    std::fclose(file);
    return true;
}

// Same layout as WriteSequence, but from a sequence held in memory and with a free note in the
// header. The reader skips the note as a '#' line.
bool WriteSequenceFile(const std::string& path, const SequenceFile& sequence, const std::string& note) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    std::fprintf(file, "# com_fuzz sequence; replay: com_fuzz replay FILE\n# %s\n# failure: %s\n", note.c_str(),
                 sequence.failure.c_str());
    std::fprintf(file, "seed %llu\nmode %s\n", static_cast<unsigned long long>(sequence.seed), sequence.mode.c_str());
    for (const StepLineRecord& line : sequence.lines) std::fprintf(file, "%s\n", StepLine(line.step, line.depth).c_str());
    std::fclose(file);
    return true;
}

}  // namespace

// True only when the file could be read and its sequence, including the cleanup and the unload,
// broke no rule.
bool PlayFile(const char* path) {
    SequenceFile sequence;
    if (!ReadSequenceFile(path, &sequence)) {
        std::printf("com_fuzz: cannot read %s\n", path);
        return false;
    }
    StartSequence(sequence.seed, sequence.mode == "com");
    // The first line is the class object StartSequence has already asked for.
    std::vector<StepLineRecord>& lines = sequence.lines;
    // Left in, the line would ask for a second class object and every count after it would differ
    // from the recorded run. A file without that line is played whole.
    if (!lines.empty() && lines[0].depth == 0 && lines[0].step.op == "getclass") lines.erase(lines.begin());
    PlayLines(lines, 0);
    EndSequence();
    return !Failed();
}

namespace {

// Whether a replay of `path` fails, in a child process of this program (a
// failing sequence may end its process). A child that does not end within two
// minutes counts as failing (a hang).
bool ReplayFailsInChild(const std::string& path) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring widePath(path.begin(), path.end());
    const std::wstring wideOut(g_log.outDir.begin(), g_log.outDir.end());
    std::wstring command = std::wstring(L"\"") + self + L"\" replay \"" + widePath + L"\" --out \"" + wideOut + L"\"";
    // The handle must be inheritable, and CreateProcessW must be told to inherit handles, or the
    // child could not use it as its standard input and output.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
    PROCESS_INFORMATION process = {};
    // The command line is passed as a writable buffer because CreateProcessW may change it in
    // place.
    const BOOL started = CreateProcessW(self, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    // A child that never started proves nothing, so it does not count as failing and the shrinker
    // keeps the steps it was trying to leave out.
    if (!started) return false;
    DWORD code = 1;
    if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    } else {
        TerminateProcess(process.hProcess, 4);
        // TerminateProcess only starts the ending; the wait gives the child time to be gone before
        // the next candidate is written to the same file.
        WaitForSingleObject(process.hProcess, 5000);
        code = 4;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // 2 is a set-up failure of the child, not of the sequence.
    return code != 0 && code != 2;
}

// Removes the line at `at` and the deeper lines that follow it (what runs inside its box).
std::size_t UnitEnd(const std::vector<StepLineRecord>& lines, std::size_t at) {
    // A step without deeper lines is a unit of one. With depths 0, 1, 2, 1, 0 the unit at index 0
    // ends at 4, and the one at index 1 ends at 3.
    std::size_t end = at + 1;
    while (end < lines.size() && lines[end].depth > lines[at].depth) ++end;
    return end;
}

}  // namespace

// Shortens a failing sequence: chunks of its steps (and what runs inside their
// boxes) are left out as long as the replay still fails; the first step (the
// class object every sequence starts with) stays.
int ShrinkFile(const char* path) {
    SequenceFile sequence;
    if (!ReadSequenceFile(path, &sequence)) {
        std::printf("com_fuzz: cannot read %s\n", path);
        return 2;
    }
    // The process id keeps two shrink runs in the same folder from writing over each other's
    // candidates.
    const std::string scratch = g_log.outDir + "\\com-shrink-" + std::to_string(GetCurrentProcessId()) + ".seq";
    // A candidate that cannot be written counts as not failing, so its cut is not taken.
    auto fails = [&](const SequenceFile& candidate) {
        return WriteSequenceFile(scratch, candidate, "shrink candidate") && ReplayFailsInChild(scratch);
    };
    // The untouched sequence has to fail first; otherwise no cut could be judged. This run is the
    // one `replays` starts with.
    if (!fails(sequence)) {
        DeleteFileA(scratch.c_str());
        std::printf("com_fuzz: %s does not fail when replayed: nothing to shrink\n", path);
        return 1;
    }
    const std::size_t original = sequence.lines.size();
    int replays = 1;
    // The chunk is halved each pass: 20 lines give passes of 10, 5, 2 and 1. The limit of 400
    // replays bounds the time, as a hanging candidate can take two minutes.
    for (std::size_t chunk = sequence.lines.size() / 2; chunk >= 1 && replays < 400; chunk /= 2) {
        std::size_t at = 1;
        while (at < sequence.lines.size() && replays < 400) {
            std::size_t end = at;
            for (std::size_t units = 0; units < chunk && end < sequence.lines.size(); ++units) end = UnitEnd(sequence.lines, end);
            SequenceFile candidate = sequence;
            candidate.lines.erase(candidate.lines.begin() + static_cast<long>(at), candidate.lines.begin() + static_cast<long>(end));
            ++replays;
            if (fails(candidate)) {
                // `at` stays where it is, because the lines after the cut have moved up to that
                // place and are tried next.
                sequence = candidate;
            } else {
                // These units are needed for the failure at this chunk size; a later pass tries
                // them again in smaller pieces.
                at = end;
            }
        }
        if (chunk == 1) break;
    }
    DeleteFileA(scratch.c_str());
    char name[64];
    std::snprintf(name, sizeof(name), "com-%llu.min.seq", static_cast<unsigned long long>(sequence.seed));
    const std::string result = g_log.outDir + "\\" + name;
    char note[160];
    std::snprintf(note, sizeof(note), "shrunk by com_fuzz shrink: %zu of %zu lines, %d replays", sequence.lines.size(),
                  original, replays);
    WriteSequenceFile(result, sequence, note);
    std::printf("com_fuzz: shrunk %s from %zu to %zu lines in %d replays: %s\n", path, original, sequence.lines.size(),
                replays, result.c_str());
    return 0;
}

}  // namespace com_fuzz
