/*
 * Finds a resource by a linear search of the embedded table, which ends at a row with null data;
 * views point at the embedded bytes.
 */
#include "platform/module_resource.h"

#include "resources/embedded_resources.h"

namespace platform {

void SetResourceModule(void*) {}

bool FindModuleResource(std::uint16_t typeId, std::uint16_t id, ByteView& out) {
    out = ByteView{};
    for (const EmbeddedResource* r = kEmbeddedResources; r->data != nullptr; ++r) {
        if (r->typeId == typeId && r->id == id) {
            out.data = r->data;
            out.size = r->size;
            return true;
        }
    }
    return false;
}

}  // namespace platform
