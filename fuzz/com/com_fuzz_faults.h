#pragma once
// Faults in random sequences (com_fuzz run --faults): a "fault FAMILY N" line
// fails the Nth call of one family of the module's system routines during the
// step after it (tests/windows/fault_sweep/fault_points.h). The faulted step
// may answer what the fault sweep accepts for that failure; every other rule
// holds as without faults.
#include <windows.h>

#include <string>

#include "fuzz/com/com_fuzz_choice.h"
#include "fuzz/com/com_fuzz_steps.h"

namespace com_fuzz {

// --faults, or a replayed sequence with a fault line: the module's imports go
// through the stand-ins after each mapping.
extern bool g_faults;
void PatchFaultPoints(HMODULE module);

// Whether the generator may put a fault line before a step of this word.
bool Faultable(const std::string& op);
// A fault line: family in a[0], the call (from 1) in a[1].
Step GenerateFault(Chooser& choose);

void DoFault(const Step& step);  // fault: armed for the next step
// Around every step: BeginFault arms a pending fault, FinishFault forgets it.
// In between, EndFault disarms it and answers the routine whose call failed
// (null: none); a step calls it when it judges its answer, and before a box
// plays the steps inside it.
void BeginFault();
const char* EndFault();
void FinishFault(const std::string& op);

}  // namespace com_fuzz
