#pragma once
// The thread-specific keys the static runtime took through runtime_threads.cpp
// are given back when the module is unloaded (runtime_tls.cpp's entry point).
void FreeRuntimeThreadKeys();
