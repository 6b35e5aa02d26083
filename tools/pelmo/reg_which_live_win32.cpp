/*
 * Looks up a class and its server in the running system's HKEY_CLASSES_ROOT, through the registry
 * view of the client's bitness. A name starting with a brace is taken as the class itself; any
 * other is followed through its CLSID key or, failing that, one step through CurVer.
 */
#include "tools/pelmo/reg_which_live.h"

#include <windows.h>

#include "platform/owned_handle.h"

namespace {

// The default text value of HKEY_CLASSES_ROOT\`path` in the view `view`.
bool ReadDefault(const WideString& path, REGSAM view, WideString& text) {
    OwnedRegistryKey key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, reinterpret_cast<const wchar_t*>(path.c_str()), 0, KEY_QUERY_VALUE | view,
                      key.Put()) != ERROR_SUCCESS) {
        return false;
    }
    DWORD type = 0, bytes = 0;
    if (RegQueryValueExW(key.Get(), nullptr, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return false;
    }
    // The extra unit keeps data[0] valid for an empty value. A stored "abc" with its terminator is
    // 8 bytes: 5 units here, 4 after the resize, 3 once the zero is dropped.
    WideString data(bytes / 2 + 1, u'\0');
    if (RegQueryValueExW(key.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &bytes) !=
        ERROR_SUCCESS) {
        return false;
    }
    data.resize(bytes / 2);
    while (!data.empty() && data.back() == u'\0') data.pop_back();
    text = data;
    return true;
}

}  // namespace

bool HasLiveRegistry() { return true; }

platform::ComServerLookup FindLiveInprocServer(const WideString& name, unsigned clientBits) {
    const REGSAM view = clientBits == 32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    platform::ComServerLookup found;
    if (!name.empty() && name[0] == u'{') {
        found.clsid = name;
        found.classFound = true;
    } else {
        WideString current;
        found.classFound = ReadDefault(name + u"\\CLSID", view, found.clsid);
        if (!found.classFound && ReadDefault(name + u"\\CurVer", view, current)) {
            found.classFound = ReadDefault(current + u"\\CLSID", view, found.clsid);
        }
    }
    if (found.classFound && !found.clsid.empty()) {
        // An empty default value counts as no server.
        found.serverFound = ReadDefault(u"CLSID\\" + found.clsid + u"\\InprocServer32", view, found.server) &&
                            !found.server.empty();
    }
    if (!found.serverFound) found.server.clear();
    return found;
}
