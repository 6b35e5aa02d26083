// Loads exit_probe_module.dll, starts its reader and ends the process from the
// main thread while it is inside the lock. One reader is enough (it is inside
// nearly all the time); with several busy threads wine itself crashes at exit
// in about one run of five. Exit code 7 when it got that
// far; 2 to 4 when the module could not be loaded or its readers not started.
#include <windows.h>

int main() {
    HMODULE module = LoadLibraryW(L"exit_probe_module.dll");
    if (module == nullptr) return 2;
    using StartReaders = LONG (*)(int);
    const auto start = reinterpret_cast<StartReaders>(reinterpret_cast<void*>(GetProcAddress(module, "StartReaders")));
    if (start == nullptr) return 3;
    if (start(1) <= 0) return 4;
    ExitProcess(7);
}
