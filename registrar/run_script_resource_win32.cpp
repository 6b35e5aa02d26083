#include "registrar/run_script_resource.h"

#include <cstring>

#include "platform/allocation_failure.h"
#include "platform/ansi_code_page.h"
#include "platform/owned_handle.h"
#include "platform/registry.h"
#include "registrar/refused_write_recorder.h"
#include "registrar/run_script.h"
#include "registrar/shared_class_keys.h"

namespace {

// A failed call whose last error is 0 must not read as success.
HRESULT LastErrorResult() {
    const DWORD error = GetLastError();
    return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace

HRESULT RunScriptResource(const wchar_t* moduleFile, WORD resourceId, const wchar_t* resourceType,
                          ScriptMode mode, const ReplacementMap& map, SharedClassKeys shared) {
    return platform::OnAllocationFailure(E_OUTOFMEMORY, [&]() -> HRESULT {
        // Mapped a second time, as data only, whatever else has it loaded.
        OwnedLibrary mapping(LoadLibraryExW(moduleFile, nullptr, LOAD_LIBRARY_AS_DATAFILE));
        if (mapping.Get() == nullptr) return LastErrorResult();
        HRSRC found = FindResourceW(mapping.Get(), MAKEINTRESOURCEW(resourceId), resourceType);
        if (found == nullptr) return LastErrorResult();
        HGLOBAL loaded = LoadResource(mapping.Get(), found);
        if (loaded == nullptr) return LastErrorResult();
        // A resource that cannot be locked or sized is one that cannot be loaded:
        // running it as an empty script would report a registration that never happened.
        SetLastError(ERROR_SUCCESS);
        const char* bytes = static_cast<const char*>(LockResource(loaded));
        if (bytes == nullptr) return LastErrorResult();
        const DWORD size = SizeofResource(mapping.Get(), found);
        if (size == 0 && GetLastError() != ERROR_SUCCESS) return LastErrorResult();

        // The resource carries no terminating zero; a zero byte inside ends the text early.
        const void* zero = size != 0 ? std::memchr(bytes, 0, size) : nullptr;
        const std::size_t length =
            zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes) : size;
        // Widening without flags replaces what the code page lacks, so a failure
        // is the system's (no memory): the script is not run as an empty one.
        WideString widened;
        SetLastError(ERROR_SUCCESS);
        if (!platform::WidenFromAnsiCodePage(bytes, length, widened)) return LastErrorResult();

        SharedClassKeysKept sharedKept(platform::SystemRegistry());
        RefusedWriteRecorder registry(shared == SharedClassKeys::Keep ? static_cast<platform::Registry&>(sharedKept)
                                                                      : platform::SystemRegistry());
        const HRESULT result = RunScript(widened.c_str(), map, mode, registry);
        if (FAILED(result) || mode != ScriptMode::Register || registry.FirstRefusal() == platform::kErrorSuccess) {
            return result;
        }
        // The walk passed over a value the registry refused: the class would be
        // registered without it (its server's path, say). Taken back as a failed
        // block is, by a removal walk, and the refusal is the answer.
        (void)RunScript(widened.c_str(), map, ScriptMode::Unregister, registry);
        return HRESULT_FROM_WIN32(registry.FirstRefusal());
    });
}
