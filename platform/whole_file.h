#pragma once
// A whole file's bytes, for the tools, tests, fuzzers and benchmarks (the
// module reads its settings file through platform/text_file.h instead).
#include <string>

// The whole file's bytes; "-" is standard input. False with
// "cannot read 'PATH': REASON" (the system's reason) in `error`.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error);
