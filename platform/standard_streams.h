#pragma once
// Standard input, output and error carry bytes exactly: a program's byte-exact
// output formats (LF line ends, UTF-8) come out unchanged. Win32: the C
// runtime's streams switched to binary mode (text mode would write CR LF and
// stop reading at ^Z). Host: nothing to do.
namespace platform {

void UseBinaryStandardStreams();

// Whether standard output and standard error are one file or terminal, so
// that a line written to both would show twice.
bool StandardOutputAndErrorAreOne();

}  // namespace platform
