/* runtime_tls.cpp, 32-bit names: the runtime's import of TlsAlloc resolves to the recording stand-in. */
"__imp__TlsAlloc@0" = _PelmoRecordedTlsAlloc;
