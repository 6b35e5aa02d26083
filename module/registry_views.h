#pragma once
// The two registry views of 64-bit Windows, as the module's registration sees them.
#include <windows.h>

#include "module/registration_scope.h"

// Whether the other bitness's registry view of the classes `scope` writes (the
// 32-bit view for the 64-bit module, the 64-bit view for the 32-bit module
// under WoW64) has an in-process server for `clsid` that is another file than
// `self`. False where there is one view only; false too where the hive keeps
// one set of keys for both bitnesses, since what is found there is this
// module's own registration.
bool ClassServedInOtherRegistryView(REFCLSID clsid, RegistrationScope scope, HMODULE self) noexcept;
