/*
 * Switches the C runtime's streams to binary and detects a shared output target, first by
 * terminal, then by file identity.
 */
#include "platform/standard_streams.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace platform {

void UseBinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool StandardOutputAndErrorAreOne() {
    // Console handles carry no file index, so terminals are settled before the file query.
    if (_isatty(1) && _isatty(2)) return true;
    // One file: the same volume and file index behind both handles.
    BY_HANDLE_FILE_INFORMATION out{}, err{};
    if (!GetFileInformationByHandle(GetStdHandle(STD_OUTPUT_HANDLE), &out) ||
        !GetFileInformationByHandle(GetStdHandle(STD_ERROR_HANDLE), &err)) {
        return false;
    }
    // A file index is unique only within its volume, hence the serial number.
    return out.dwVolumeSerialNumber == err.dwVolumeSerialNumber && out.nFileIndexHigh == err.nFileIndexHigh &&
           out.nFileIndexLow == err.nFileIndexLow;
}

}  // namespace platform
