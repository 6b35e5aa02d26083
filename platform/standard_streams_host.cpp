#include "platform/standard_streams.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

void UseBinaryStandardStreams() {}

bool StandardOutputAndErrorAreOne() {
    // Two terminals are one place to the reader (a terminal's name may differ
    // between the two descriptors, as a pseudo-terminal's reopened ones do).
    if (isatty(1) && isatty(2)) return true;
    struct stat out {}, err {};
    if (fstat(1, &out) != 0 || fstat(2, &err) != 0) return false;
    return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

}  // namespace platform
