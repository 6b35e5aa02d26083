#pragma once
// The fault points of the shipped DLL: every system routine it imports that
// can fail, grouped in families, each with a stand-in that passes the call
// through to the system except when it is the armed family's Nth call, which
// fails the way the routine documents. The stand-ins go into the module's
// import table (tests/windows/import_patch.h) after each load.
#include <windows.h>

#include <string>
#include <vector>

namespace faults {

enum class Family {
    Registry,         // advapi32's Reg* routines, RegOverridePredefKey aside
    PredefinedKey,    // RegOverridePredefKey
    File,             // CreateFileW, ReadFile, GetFileSizeEx, GetFileType, GetShortPathNameW
    Allocation,       // msvcrt's malloc, calloc, realloc, _strdup; SysAllocString
    TypeLibrary,      // LoadTypeLib, RegisterTypeLib, and (through GetProcAddress) the per-user and removal routines
    Window,           // MessageBoxW
    Library,          // LoadLibrary*, GetModuleFileNameW, GetModuleHandle*, GetProcAddress
    Resource,         // FindResourceW, LoadResource, LockResource, SizeofResource
    Text,             // MultiByteToWideChar, ExpandEnvironmentStringsW, StringFromGUID2, VarUI4FromStr
    Process,          // IsWow64Process, OpenProcess, DuplicateHandle
    Count
};
constexpr int kFamilies = static_cast<int>(Family::Count);
const char* FamilyName(Family family);

// Points the loaded module's imports at the stand-ins (after each load: a new
// mapping has a new import table). Returns the routines with a stand-in that
// the module does not import (a build of one bitness imports a few more).
std::vector<std::string> PatchModule(HMODULE module);

// From now on the `n`th call (from 1) of a routine of `family` fails; the others pass.
void Arm(Family family, long n);
// No call fails any more. Returns the routine whose call was failed, or null.
const char* Disarm();
// Calls counted of the armed family since Arm.
long CallsSeen();
// Where the failed call came from (its return address; null when not known).
void* InjectedFrom();

// The texts the module passed to MessageBoxW (the box is never shown: the
// stand-in's pass-through answers IDOK at once), in order; cleared by Clear.
std::vector<std::wstring>& ShownTexts();

// Every routine that has a stand-in: "library!name family" lines, for the table.
std::vector<std::string> Listing();

}  // namespace faults
