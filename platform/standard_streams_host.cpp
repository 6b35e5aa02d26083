/*
 * Leaves the streams alone and compares device and inode to see whether descriptors 1 and 2 share
 * a file.
 */
#include "platform/standard_streams.h"

#include <sys/stat.h>

namespace platform {

void UseBinaryStandardStreams() {}

bool StandardOutputAndErrorAreOne() {
    struct stat out {}, err {};
    if (fstat(1, &out) != 0 || fstat(2, &err) != 0) return false;
    return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

}  // namespace platform
