#pragma once
// Registry contents as a .reg file ("Windows Registry Editor Version 5.00"),
// UTF-8 without a byte-order mark, LF line ends.
#include <string>

#include "platform/registry_memory.h"

// Roots in RootKeyTable order, keys depth first, subkeys and values in
// ordinal upper-case order of their names (the default value first); every key
// gets a header, roots only when they hold values themselves; roots with
// nothing under them are left out.
std::string WriteRegFile(const platform::MemoryRegistry& registry);

// Loads the keys and values of a .reg file as WriteRegFile or regedit writes
// them (UTF-8, or UTF-16LE with a byte-order mark; the REGEDIT4 header too,
// its text taken as UTF-8 or else byte by byte as ANSI): key
// headers with a long or short root name, REG_SZ text (which may span lines),
// dword: and hex: data (hex:, hex(N): with `\` line continuations), `;`
// comments and blank lines. False, with a message naming the line, for
// anything else.
bool ReadRegFile(const std::string& bytes, platform::MemoryRegistry& registry, std::string& error);
