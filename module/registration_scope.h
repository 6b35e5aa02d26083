#pragma once
// Whose classes a registration writes: the machine's (DllRegisterServer,
// HKEY_CLASSES_ROOT as the system merges it) or the current user's only
// (DllInstall "user": HKEY_CURRENT_USER\Software\Classes).
enum class RegistrationScope { Machine, User };
