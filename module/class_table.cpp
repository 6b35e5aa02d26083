#include "module/class_table.h"

const CLSID CLSID_PelmoBtn = {0x5E0C2A94, 0xB7D1, 0x4F63, {0x8A, 0x2E, 0xC1, 0x49, 0xD7, 0x30, 0x6B, 0x5F}};

ObjectMapEntry g_classTable[] = {
    // The routines of the row are filled in as the class object and the button exist.
    {&CLSID_PelmoBtn, nullptr, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
