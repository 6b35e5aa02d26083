#pragma once
// Whether the process is ending: its exit has begun, its other threads are gone
// wherever they were, and its modules are being detached. Win32: ntdll's
// RtlDllShutdownInProgress, looked up at run time (false where it is missing).
// Host: never, since the other threads of an ending process still run there.

namespace platform {

[[nodiscard]] bool ProcessIsEnding() noexcept;

}  // namespace platform
