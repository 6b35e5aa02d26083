#pragma once
// A whole file's bytes, for the tools, tests, fuzzers and benchmarks (the
// module reads its settings file through platform/text_file.h instead).
#include <string>

// The whole file's bytes; "-" is standard input. False with
// "cannot read 'PATH': REASON" (the system's reason) in `error`.
// A file named in UTF-8 is opened by that name (platform/file_by_name.h).
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error);

// Replaces the file's bytes (a new file where there is none); false when it
// cannot be written in full.
bool WriteWholeFile(const std::string& path, const std::string& bytes);
