#pragma once
#include "module/module_state.h"

// The IDL's PelmoBtn class (pelmo_identity.h).
extern const CLSID CLSID_PelmoBtn;

// The static class table; one row for PelmoBtn, ended by a row with a null clsid.
extern ObjectMapEntry g_classTable[];
