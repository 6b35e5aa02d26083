#include "module/class_table.h"

#include "button/pelmo_btn_object.h"
#include "module/class_object.h"

const CLSID CLSID_PelmoBtn = {0x5E0C2A94, 0xB7D1, 0x4F63, {0x8A, 0x2E, 0xC1, 0x49, 0xD7, 0x30, 0x6B, 0x5F}};

ObjectMapEntry g_classTable[] = {
    // PENDING: registerClass (the module's registry script) goes in once the registrar is built.
    {&CLSID_PelmoBtn, nullptr, &CreateClassObject, &CreatePelmoBtnInstance, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
