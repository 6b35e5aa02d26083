#include "module/class_table.h"

#include "button/pelmo_btn_object.h"
#include "module/class_object.h"
#include "module/registry_views.h"
#include "pelmo_identity.h"
#include "registrar/apply_module_script.h"
#include "resources/resource_ids.h"

const CLSID CLSID_PelmoBtn = PELMO_CLSID_PELMOBTN;

namespace {

// PelmoBtn's registration: the module's registry script, no extra
// replacements. While the other bitness's build still serves the class, its
// unregistration leaves the keys both builds share (the ProgIDs) in place.
HRESULT RegisterPelmoBtnClass(bool registering) {
    const bool keepShared = !registering && ClassServedInOtherRegistryView(CLSID_PelmoBtn);
    return ApplyModuleScript(g_module.instance, IDR_REGISTRY_SCRIPT,
                             registering ? ScriptMode::Register : ScriptMode::Unregister, nullptr, keepShared);
}

}  // namespace

ObjectMapEntry g_classTable[] = {
    {&CLSID_PelmoBtn, &RegisterPelmoBtnClass, &CreateClassObject, &CreatePelmoBtnInstance, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
