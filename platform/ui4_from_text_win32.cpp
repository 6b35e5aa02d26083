#include "platform/ui4_from_text.h"

#include <windows.h>
#include <oleauto.h>

namespace platform {

static_assert(sizeof(OLECHAR) == sizeof(char16_t), "OLECHAR is a UTF-16 code unit");

bool Ui4FromText(const char16_t* text, std::uint32_t& value) {
    // The invariant locale: the user's would read "1,000" as 1000 under
    // en-US and as 1 under de-DE. The function only reads the text, though its
    // parameter is not const.
    ULONG number = 0;
    if (VarUI4FromStr(const_cast<OLECHAR*>(reinterpret_cast<const OLECHAR*>(text)), LOCALE_INVARIANT, 0, &number) !=
        S_OK) {
        return false;
    }
    value = number;
    return true;
}

}  // namespace platform
