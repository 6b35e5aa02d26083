// A stateful fuzzer of the module's COM surface. It loads the shipped
// PelmoHelper.dll (directly, or through the COM runtime from its registration)
// and plays long random sequences of legal calls against a model of what every
// object must answer: exports, class object, buttons standing alone and
// aggregated, sites and owners that call back from their final Release, boxes
// opened inside boxes, worker threads. After every step the model's counts are
// compared with the real ones. A sequence that breaks a rule is written out as
// a replayable file (seed and steps).
//
//   com_fuzz run [--seed N] [--seconds S] [--sequences M] [--steps K] [--out DIR] [--bytes FILE]
//   com_fuzz replay FILE...
//   com_fuzz shrink FILE [--out DIR]
//
// The program prints its verdict and ends itself with ExitProcess: 0 all rules
// held, 1 a rule broke (the sequence file is named), 2 usage or set-up failure,
// 3 an exception in the module or the program, 4 no progress for a minute.
//
// Its rooms: the model and its invariants (com_fuzz_model), the steps
// (com_fuzz_steps_*), the sequences (com_fuzz_sequences), the foreign objects
// (com_fuzz_fakes.h) and the chooser (com_fuzz_choice.h); here the run itself:
// its options, its guard against crashes and hangs, its verdict.
#include <windows.h>
#include <objbase.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/com/com_fuzz_faults.h"
#include "fuzz/com/com_fuzz_model.h"
#include "fuzz/com/com_fuzz_sequences.h"
#include "platform/whole_file.h"

namespace com_fuzz {
namespace {

std::uint64_t g_played = 0;  // sequences finished

}  // namespace

[[noreturn]] void DieWith(int code, const char* what) {
    const std::string path = WriteSequence(what);
    std::printf("com_fuzz: FAIL: %s (seed %llu, after %llu sequences, %llu steps; sequence in %s)\n", what,
                static_cast<unsigned long long>(g_log.seed), static_cast<unsigned long long>(g_played),
                static_cast<unsigned long long>(g_totalSteps), path.c_str());
    std::fflush(stdout);
    ExitProcess(static_cast<UINT>(code));
}

namespace {

// Exceptions raised inside the module, inside this program or in no module at
// all (code run from an unmapped module) are faults; the platform's own,
// which it raises and handles itself, are only counted.
ImageRange g_programImage;
DWORD g_mainThread = 0;
volatile LONG g_platformExceptions = 0;

bool Inside(const ImageRange& range, std::uintptr_t address) { return address >= range.begin && address < range.end; }

LONG CALLBACK OnException(EXCEPTION_POINTERS* info) {
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    // C++ exceptions (thrown and caught inside) and debugger notifications.
    if (code == 0x20474343u || code == 0xE06D7363u || code == 0x406D1388u || code == 0x40010006u ||
        code == 0x4001000Au || (code & 0xF0000000u) != 0xC0000000u) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(info->ExceptionRecord->ExceptionAddress);
    HMODULE owner = nullptr;
    const bool inSomeModule = GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(address), &owner);
    if (inSomeModule && !Inside(g_moduleImage, address) && !Inside(g_programImage, address)) {
        InterlockedIncrement(&g_platformExceptions);
        return EXCEPTION_CONTINUE_SEARCH;
    }
    char what[200];
    std::snprintf(what, sizeof(what), "exception 0x%08lX at %p on %s (%s)", static_cast<unsigned long>(code),
                  info->ExceptionRecord->ExceptionAddress,
                  GetCurrentThreadId() == g_mainThread ? "the main thread" : "a worker thread",
                  !inSomeModule ? "in no module: unmapped code?"
                  : Inside(g_moduleImage, address) ? "in PelmoHelper.dll"
                                                   : "in the fuzzer");
    DieWith(3, what);
}

LONG WINAPI OnUnhandled(EXCEPTION_POINTERS* info) {
    char what[128];
    std::snprintf(what, sizeof(what), "unhandled exception 0x%08lX at %p",
                  static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                  info->ExceptionRecord->ExceptionAddress);
    DieWith(3, what);
}

void OnAbort(int) { DieWith(3, "abort (an exception left a noexcept method, or terminate)"); }

DWORD WINAPI Watchdog(void*) {
    for (;;) {
        Sleep(1000);
        const ULONGLONG last = LastProgress();
        if (last != 0 && GetTickCount64() - last > 60000) DieWith(4, "no progress for 60 s (a hang)");
    }
}

bool DisplayUsable() {
    HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (probe == nullptr) return false;
    DestroyWindow(probe);
    return true;
}

// The module registered for the COM runtime (the fuzzer's own wine prefix).
bool RegisterModule() {
    module_test::LoadedModule module(kModuleName);
    if (!module.Loaded()) return false;
    const HRESULT result = module.Call("DllRegisterServer");
    module.Unload();
    return result == S_OK && MappedModule() == nullptr;
}

[[noreturn]] void Finish(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    ExitProcess(static_cast<UINT>(code));
}

[[noreturn]] void Usage() {
    std::printf("usage: com_fuzz run [--seed N] [--seconds S] [--sequences M] [--steps K] [--out DIR] [--bytes FILE] [--kinds] [--faults]\n"
                "       com_fuzz replay FILE...\n"
                "       com_fuzz shrink FILE [--out DIR]   (writes DIR\\com-SEED.min.seq)\n");
    Finish(2);
}

void PrintKinds() {
    for (const std::string& kind : g_kinds) std::printf("  %s\n", kind.c_str());
}

}  // namespace
}  // namespace com_fuzz

int main(int argc, char** argv) {
    using namespace com_fuzz;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 2) Usage();
    const std::string command = argv[1];
    std::uint64_t seed = 1;
    double seconds = 0;
    std::uint64_t sequences = 0;
    std::uint32_t maxSteps = 200;
    bool listKinds = false;
    const char* bytesPath = nullptr;
    std::vector<const char*> files;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (command == "run" && arg == "--seed" && hasValue) seed = std::strtoull(argv[++i], nullptr, 10);
        else if (command == "run" && arg == "--seconds" && hasValue) seconds = std::atof(argv[++i]);
        else if (command == "run" && arg == "--sequences" && hasValue) sequences = std::strtoull(argv[++i], nullptr, 10);
        else if (command == "run" && arg == "--steps" && hasValue) maxSteps = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (command == "run" && arg == "--bytes" && hasValue) bytesPath = argv[++i];
        else if (arg == "--out" && hasValue) g_log.outDir = argv[++i];
        else if (arg == "--kinds") listKinds = true;
        else if (arg == "--trace") g_trace = true;
        else if (command == "run" && arg == "--faults") g_faults = true;
        else if ((command == "replay" || command == "shrink") && arg[0] != '-') files.push_back(argv[i]);
        else Usage();
    }
    if (command != "run" && command != "replay" && command != "shrink") Usage();
    if ((command == "replay" || command == "shrink") && files.empty()) Usage();
    if (command == "shrink") Finish(files.size() == 1 ? ShrinkFile(files[0]) : 2);
    if (command == "run" && seconds <= 0 && sequences == 0) sequences = 1;

    g_programImage = RangeOf(GetModuleHandleW(nullptr));
    g_mainThread = GetCurrentThreadId();
    AddVectoredExceptionHandler(1, OnException);
    SetUnhandledExceptionFilter(OnUnhandled);
    std::signal(SIGABRT, OnAbort);
    NoteProgress();
    CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr);
    if (!DisplayUsable()) {
        std::printf("com_fuzz: no usable display (the box needs one): run under scripts/with-display.sh\n");
        Finish(2);
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        std::printf("com_fuzz: CoInitializeEx failed\n");
        Finish(2);
    }
    if (MappedModule() != nullptr || !RegisterModule()) {
        std::printf("com_fuzz: the module beside this program could not be registered\n");
        Finish(2);
    }

    std::uint64_t& played = g_played;
    if (command == "replay") {
        for (const char* file : files) {
            if (!PlayFile(file)) {
                std::printf("com_fuzz: FAIL: replay of %s: %s\n", file, FailureText().empty() ? "unreadable" : FailureText().c_str());
                Finish(1);
            }
            ++played;
        }
        std::printf("com_fuzz: ok: %llu sequences replayed, %llu steps, %zu call kinds\n",
                    static_cast<unsigned long long>(played), static_cast<unsigned long long>(g_totalSteps), g_kinds.size());
        if (listKinds) PrintKinds();
        Finish(0);
    }

    std::vector<std::uint8_t> bytes;
    if (bytesPath != nullptr) {
        std::string read, error;
        if (!ReadWholeFile(bytesPath, read, error)) Usage();
        bytes.assign(read.begin(), read.end());
        sequences = 1;
    }
    const ULONGLONG start = GetTickCount64();
    for (std::uint64_t i = 0;; ++i) {
        if (sequences != 0 && i >= sequences) break;
        if (seconds > 0 && GetTickCount64() - start >= static_cast<ULONGLONG>(seconds * 1000)) break;
        const std::uint64_t sequenceSeed = seed + i;
        if (!PlaySeeded(sequenceSeed, maxSteps, bytesPath != nullptr ? &bytes : nullptr)) {
            const std::string failure = FailureText();
            const std::string path = WriteSequence(failure);
            std::printf("com_fuzz: FAIL: %s (seed %llu, after %llu sequences, %llu steps; sequence in %s)\n",
                        failure.c_str(), static_cast<unsigned long long>(sequenceSeed),
                        static_cast<unsigned long long>(played), static_cast<unsigned long long>(g_totalSteps),
                        path.c_str());
            if (listKinds) PrintKinds();
            Finish(1);
        }
        ++played;
    }
    std::printf("com_fuzz: ok: %llu sequences, %llu steps, %zu call kinds, %ld platform exceptions, seeds %llu..%llu, %.0f s\n",
                static_cast<unsigned long long>(played), static_cast<unsigned long long>(g_totalSteps), g_kinds.size(),
                static_cast<long>(g_platformExceptions), static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(seed + played - 1), (GetTickCount64() - start) / 1000.0);
    if (listKinds) PrintKinds();
    Finish(0);
}
