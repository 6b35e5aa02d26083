// Until the regex engine is part of the build nothing matches, so the registry
// decides.
#include "localization/settings_language_search.h"

WideString SearchSettingsLanguage(const WideString&) { return WideString(); }
