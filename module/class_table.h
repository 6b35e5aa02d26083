#pragma once
#include "module/module_state.h"

// {5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}
extern const CLSID CLSID_PelmoBtn;

// The static class table; one row for PelmoBtn, ended by a row with a null clsid.
extern ObjectMapEntry g_classTable[];
