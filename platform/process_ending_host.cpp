/*
 * Answers false at every call, without consulting any state.
 */
#include "platform/process_ending.h"

namespace platform {

bool ProcessIsEnding() noexcept { return false; }

}  // namespace platform
