#include "platform/ui4_from_text.h"

namespace platform {

bool Ui4FromText(const char16_t* text, std::uint32_t& value) { return Ui4FromTextStandIn(text, value); }

}  // namespace platform
