#pragma once
// What the module's registration needs of the system it registers on: the
// registry, its own classes' scripts, its file's name, the other bitness's
// registry view and the platform's type-library functions. The DLL's
// implementation (registration_system_win32.cpp) calls the platform; the host
// tests' one writes into the registry model what the documented functions
// write, so DllRegisterServer, DllUnregisterServer and DllInstall run one code
// path in both builds (module_registration.h). Portable: no Windows header.
#include <cstddef>
#include <cstdint>

#include "module/registration_scope.h"
#include "platform/hresult.h"
#include "platform/registry.h"
#include "registrar/script_mode.h"
#include "registrar/shared_class_keys.h"

// A GUID as the registry names it, {8-4-4-4-12}, and its terminator.
constexpr std::size_t kGuidTextUnits = 39;

// The module's type library as the registry names it (zero-terminated texts;
// fixed buffers: the string library's members would grow the DLL).
struct TypeLibraryName {
    char16_t libid[kGuidTextUnits];
    char16_t version[12];       // MAJOR.MINOR in hexadecimal
    char16_t locale[9];         // the LCID in hexadecimal
    const char16_t* platform;   // win32, win64, mac or win16
};

// A system is a class with these members (the registration is templated over
// it, so the DLL's calls are direct):
//
//   platform::Registry& Registry();
//   // The module's classes in class-table order: the CLSID as {...} into
//   // kGuidTextUnits units (false when it cannot be written), and the run of
//   // the class's registry script (a removal with SharedClassKeys::Keep
//   // deletes nothing that both registry views share).
//   std::size_t ClassCount();
//   bool ClassId(std::size_t index, char16_t* text);
//   HResult RegisterClass(std::size_t index, ScriptMode mode, SharedClassKeys shared);
//   // Whether a registered server path names this module's file (its long
//   // or short form).
//   bool NamesModuleFile(const char16_t* server);
//   // The view flag that opens the other bitness's registry view of the
//   // classes; 0 where the system has one view.
//   std::uint32_t OtherRegistryView();
//   // The type library: loaded from the module (or the .tlb beside it) by
//   // LoadTypeLibrary, whose failure every later call repeats.
//   HResult LoadTypeLibrary();
//   HResult TypeLibraryNames(TypeLibraryName& name);
//   // Its types, and for type `index` the IID into kGuidTextUnits units when
//   // it is a dispatch or dual interface (the ones it registers keys for;
//   // S_OK), or S_FALSE for any other type.
//   HResult TypeLibraryTypeCount(std::size_t& count);
//   HResult TypeLibraryInterface(std::size_t index, char16_t* iid);
//   // RegisterTypeLib (for the machine) or RegisterTypeLibForUser where the
//   // platform has it, else RegisterTypeLib (for the user, with the classes
//   // root pointed at the user's classes by the caller); its result.
//   HResult RegisterTypeLibrary(RegistrationScope scope);
//   // UnRegisterTypeLib (for the user UnRegisterTypeLibForUser where the
//   // platform has it), when the platform has it at all; the result is not
//   // reported.
//   void UnregisterTypeLibrary(RegistrationScope scope);
