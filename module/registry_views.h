#pragma once
// The two registry views of 64-bit Windows, as the module's registration sees them.
#include <windows.h>

// Whether the registry view of the other bitness (the 32-bit view for the
// 64-bit module, the 64-bit view for the 32-bit module under WoW64) has an
// in-process server registered for `clsid`. False where there is one view only.
bool ClassServedInOtherRegistryView(REFCLSID clsid) noexcept;
