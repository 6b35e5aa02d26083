#pragma once
// A message table file given to the tool, read the way the module reads its
// resource, with warnings for the shapes that silently give no entries.
#include <string>

// Reads the table; false after printing "pelmo COMMAND: cannot read ...".
// Prints "warning: ..." lines on stderr for a missing UTF-16LE byte-order
// mark, an odd byte count, no row ended by CR LF, or text after the last one.
bool ReadMessageTableFile(const char* command, const std::string& path, std::string& bytes);
