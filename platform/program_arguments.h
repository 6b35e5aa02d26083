#pragma once
// A program's arguments as UTF-8 strings. Host: argv as given (the terminal's
// UTF-8). Win32: the command line's UTF-16 arguments converted to UTF-8, since
// main's argv holds them in the ANSI code page, where most characters are lost.
#include <string>
#include <vector>

namespace platform {

std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace platform
