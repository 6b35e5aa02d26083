#include "registrar/apply_module_script.h"

#include "platform/allocation_failure.h"
#include "platform/quote_doubling.h"
#include "registrar/run_script_resource.h"

HRESULT ApplyModuleScript(HMODULE module, WORD resourceId, ScriptMode mode, const ReplacementPair* extra,
                          SharedClassKeys shared) {
    return platform::OnAllocationFailure(E_OUTOFMEMORY, [&]() -> HRESULT {
        wchar_t longPath[MAX_PATH] = {};
        const DWORD longLength = GetModuleFileNameW(module, longPath, MAX_PATH);
        longPath[longLength < MAX_PATH ? longLength : MAX_PATH - 1] = L'\0';

        // The short (8.3) form names the server file. When it cannot be obtained
        // (the call fails, or the result would not fit into MAX_PATH units) the
        // long path is used instead, so the module still registers.
        wchar_t shortPath[MAX_PATH] = {};
        const DWORD shortLength = GetShortPathNameW(longPath, shortPath, MAX_PATH);
        if (shortLength == 0 || shortLength >= MAX_PATH) lstrcpyW(shortPath, longPath);

        // Every single quote doubled: the script names %MODULE% inside a quoted token.
        wchar_t quotedPath[2 * MAX_PATH + 1];
        *CopyDoublingUnits(shortPath, L"'", quotedPath) = L'\0';

        // A pair that fails to go in shows up as an unknown reference if the
        // script uses it, so the results are not consulted here.
        ReplacementMap map;
        (void)map.Add(u"Module", reinterpret_cast<const char16_t*>(quotedPath));
        if (extra != nullptr) {
            for (const ReplacementPair* pair = extra; !pair->name.empty(); ++pair) {
                (void)map.Add(pair->name, pair->value);
            }
        }
        const HRESULT result = RunScriptResource(shortPath, resourceId, L"REGISTRY", mode, map, shared);
        map.Clear();
        return result;
    });
}
