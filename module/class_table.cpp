#include "module/class_table.h"

#include "button/pelmo_btn_object.h"
#include "module/class_object.h"
#include "registrar/apply_module_script.h"
#include "resources/resource_ids.h"

const CLSID CLSID_PelmoBtn = {0x5E0C2A94, 0xB7D1, 0x4F63, {0x8A, 0x2E, 0xC1, 0x49, 0xD7, 0x30, 0x6B, 0x5F}};

namespace {

// PelmoBtn's registration: the module's registry script, no extra
// replacements; a removal keeps the shared keys (the ProgIDs) when told so.
HRESULT RegisterPelmoBtnClass(bool registering, SharedClassKeys shared) {
    return ApplyModuleScript(g_module.instance, IDR_REGISTRY_SCRIPT, registering, nullptr, shared);
}

}  // namespace

ObjectMapEntry g_classTable[] = {
    {&CLSID_PelmoBtn, &RegisterPelmoBtnClass, &CreateClassObject, &CreatePelmoBtnInstance, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
