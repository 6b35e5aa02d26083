#include "platform/module_resource.h"

#include <windows.h>

namespace platform {
namespace {
HMODULE g_resourceModule = nullptr;
}

void SetResourceModule(void* instance) { g_resourceModule = static_cast<HMODULE>(instance); }

bool FindModuleResource(std::uint16_t typeId, std::uint16_t id, ByteView& out) {
    out = ByteView{};
    HRSRC found = FindResourceW(g_resourceModule, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(typeId));
    if (found == nullptr) return false;
    HGLOBAL loaded = LoadResource(g_resourceModule, found);
    if (loaded == nullptr) return false;
    const void* bytes = LockResource(loaded);
    if (bytes == nullptr) return false;
    // Zero with a last error is a failed call, not an empty resource: reading it
    // as empty would count as a load that worked, and it would never be retried.
    SetLastError(ERROR_SUCCESS);
    const DWORD size = SizeofResource(g_resourceModule, found);
    if (size == 0 && GetLastError() != ERROR_SUCCESS) return false;
    out.data = static_cast<const unsigned char*>(bytes);
    out.size = size;
    return true;
}

}  // namespace platform
