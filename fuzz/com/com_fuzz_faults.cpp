#include "fuzz/com/com_fuzz_faults.h"

#include "fuzz/com/com_fuzz_model.h"
#include "tests/windows/fault_sweep/fault_points.h"
#include "tests/windows/import_patch.h"

namespace com_fuzz {

bool g_faults = false;

namespace {

// The box is watched by the exec steps (its window, text and modal loop): the
// window family stays the system's.
bool Drawn(faults::Family family) { return family != faults::Family::Window; }

faults::Family FamilyOf(std::uint32_t value) {
    auto family = static_cast<faults::Family>(value % faults::kFamilies);
    return Drawn(family) ? family : faults::Family::Registry;
}
long CallOf(std::uint32_t value) { return 1 + static_cast<long>(value % 4); }

bool g_pending = false, g_armed = false, g_held = false;
int g_depth = 0;
faults::Family g_family = faults::Family::Registry;
long g_call = 0;
const char* g_injected = nullptr;

}  // namespace

void PatchFaultPoints(HMODULE module) {
    if (!g_faults || module == nullptr) return;
    faults::PatchModule(module);
    auto* real = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "MessageBoxW"));
    module_test::PatchImport(module, "user32.dll", "MessageBoxW", real);
}

bool Faultable(const std::string& op) {
    return op == "create" || op == "aggregate" || op == "setsite" || op == "status" || op == "exec";
}

Step GenerateFault(Chooser& choose) {
    Step step;
    step.op = "fault";
    std::uint32_t family = choose.Below(faults::kFamilies);
    if (!Drawn(static_cast<faults::Family>(family))) family = 0;
    step.a[0] = family;
    step.a[1] = choose.Below(4);
    return step;
}

void DoFault(const Step& step) {
    g_pending = true;
    g_family = FamilyOf(step.a[0]);
    g_call = CallOf(step.a[1]);
    Kind(std::string("a failing ") + faults::FamilyName(g_family) + " call");
}

void BeginFault() {
    if (!g_pending) return;
    g_pending = false;
    g_armed = g_held = true;
    g_injected = nullptr;
    g_depth = g.execDepth;
    faults::Arm(g_family, g_call);
}

const char* EndFault() {
    if (g_armed) {
        g_armed = false;
        g_injected = faults::Disarm();
    }
    return g_held ? g_injected : nullptr;
}

void FinishFault(const std::string& op) {
    // The steps inside a box run deeper: the faulted step's outcome stays until it ends.
    if (!g_held || g.execDepth != g_depth) return;
    if (EndFault() != nullptr) Kind(op + " with a failed " + g_injected + " call");
    g_held = false;
    g_injected = nullptr;
}

}  // namespace com_fuzz
