#pragma once
// The module's own resources, read in place. Win32: FindResourceW, LoadResource,
// LockResource and SizeofResource on the resource module. Host: the same bytes the
// resource script embeds, compiled into the binary.
#include <cstddef>
#include <cstdint>

namespace platform {

struct ByteView {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

constexpr std::uint16_t kResourceTypeRcData = 10;  // RT_RCDATA

// False when the resource cannot be found, loaded, locked or sized; `out` is then empty.
[[nodiscard]] bool FindModuleResource(std::uint16_t typeId, std::uint16_t id, ByteView& out);

// The module whose resources are read (the DLL's instance handle). Null, the
// default, means the process's executable.
void SetResourceModule(void* instance);

}  // namespace platform
