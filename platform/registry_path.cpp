/*
 * Splits a key path into levels, appended to the caller's vector without clearing it first:
 * `a\\b\` adds a and b, while an empty name adds nothing.
 */
#include "platform/registry_names.h"

namespace platform {

bool SplitRegistryPath(const char16_t* name, std::vector<WideString>& levels) {
    if (name == nullptr) return true;
    if (name[0] == u'\\') return false;
    WideString level;
    for (const char16_t* p = name;; ++p) {
        if (*p == u'\\' || *p == 0) {
            if (!level.empty()) levels.push_back(level);
            level.clear();
            if (*p == 0) break;
        } else {
            level.push_back(*p);
        }
    }
    return true;
}

}  // namespace platform
