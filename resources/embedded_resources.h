#pragma once
// Host build: the module's resources as compiled-in bytes (generated from the
// same files the resource script embeds).
#include <cstddef>
#include <cstdint>

namespace platform {

struct EmbeddedResource {
    std::uint16_t typeId;
    std::uint16_t id;
    const unsigned char* data;  // null ends the table
    std::size_t size;
};

extern const EmbeddedResource kEmbeddedResources[];

}  // namespace platform
