#include "module/class_table.h"

#include "button/pelmo_btn_object.h"
#include "module/class_object.h"
#include "pelmo_identity.h"
#include "registrar/apply_module_script.h"
#include "resources/resource_ids.h"

const CLSID CLSID_PelmoBtn = PELMO_CLSID_PELMOBTN;

namespace {

// PelmoBtn's registration: the module's registry script, no extra
// replacements; a removal keeps the shared keys (the ProgIDs) when told so.
HRESULT RegisterPelmoBtnClass(ScriptMode mode, SharedClassKeys shared) {
    return ApplyModuleScript(g_module.instance, IDR_REGISTRY_SCRIPT, mode, nullptr, shared);
}

}  // namespace

ObjectMapEntry g_classTable[] = {
    {&CLSID_PelmoBtn, &RegisterPelmoBtnClass, &CreateClassObject, &CreatePelmoBtnInstance, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
