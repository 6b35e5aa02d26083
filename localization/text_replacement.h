#pragma once
// Turning a stored message text into display text.
#include "platform/wide_string.h"

// Replaces every occurrence of `find` in `text`, scanning left to right; text a
// replacement inserted is not examined again. True when at least one replacement
// was made; an empty `find` replaces nothing. On std::bad_alloc `text` is unchanged.
bool ReplaceAll(WideString& text, const WideString& find, const WideString& replacement);

// The eight steps, in order: "&quot;" to '"', "&amp;" to "&", every "&" removed,
// every "[[" and "]]" removed, backslash-n to a line feed, "{{product}}" to the
// product name and "{{prodwin}}" to "IE". Each step sees the text the one before
// left; comparison is by exact code units.
void ApplyReplacementSteps(WideString& text);

// The product name, also the caption of the button's message box.
extern const char16_t kProductName[];
