#pragma once
// The message table: a UTF-16LE text resource, one row per message ended by CR LF,
// cells separated by TAB; cell 0 is the key, cells 1..27 the languages.
#include <cstdint>
#include <map>

#include "platform/module_resource.h"
#include "platform/wide_string.h"
#include "resources/resource_ids.h"

using MessageMap = std::map<WideString, WideString>;

constexpr std::uint16_t kMessageTableResourceId = IDR_MESSAGE_TABLE;

// Empties `messages`, then fills it from the module's RT_RCDATA resource
// `resourceId` for `language`. False, with `messages` empty, when the resource
// cannot be found, loaded or locked (or memory runs out while filling).
[[nodiscard]] bool ParseMessageTable(std::uint16_t resourceId, const char16_t* language,
                                     MessageMap& messages);

// The parse itself over the resource bytes. Reads whole code units only and
// never past `table.size`; text after the last CR LF belongs to no row.
[[nodiscard]] bool ParseMessageTableBytes(platform::ByteView table, const char16_t* language,
                                          MessageMap& messages);
