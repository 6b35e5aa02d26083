#include "platform/standard_streams.h"

namespace platform {

void UseBinaryStandardStreams() {}

}  // namespace platform
