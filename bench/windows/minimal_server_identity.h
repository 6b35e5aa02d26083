#pragma once
// The minimal server's class, for the server and the cold-start client.
#include <windows.h>

#define MINIMAL_SERVER_CLSID_TEXT L"{6B1E3C0A-58D4-4E2B-9F17-2A64C3D8E905}"
constexpr CLSID kMinimalServerClsid = {0x6B1E3C0A, 0x58D4, 0x4E2B, {0x9F, 0x17, 0x2A, 0x64, 0xC3, 0xD8, 0xE9, 0x05}};
