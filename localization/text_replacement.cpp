/*
 * Rewrites a stored message into display text by running a fixed list of find-and-replace steps
 * over the same string, each through ReplaceAll.
 */
#include "localization/text_replacement.h"

const char16_t kProductName[] = u"Zolva Toolbar for Internet Explorer";

bool ReplaceAll(WideString& text, const WideString& find, const WideString& replacement) {
    // An empty `find` would match at the same place forever and the loop below would not end.
    if (find.empty()) return false;
    std::size_t at = text.find(find);
    if (at == WideString::npos) return false;
    // Built aside and swapped in: the same result as replacing in place and
    // searching on after each inserted replacement, in one pass.
    WideString result;
    std::size_t from = 0;
    while (at != WideString::npos) {
        result.append(text, from, at - from);
        result.append(replacement);
        from = at + find.size();
        at = text.find(find, from);
    }
    result.append(text, from, WideString::npos);
    text.swap(result);
    return true;
}

void ApplyReplacementSteps(WideString& text) {
    static const struct {
        const char16_t* find;
        const char16_t* replacement;
    } kSteps[] = {
        {u"&quot;", u"\""},
        {u"&amp;", u"&"},
        {u"&", u""},
        {u"[[", u""},
        {u"]]", u""},
        {u"\\n", u"\n"},
        {u"{{product}}", kProductName},
        {u"{{prodwin}}", u"IE"},
    };
    // Order matters: "&amp;quot;" becomes "&quot;" in the second step, too late for the first, and
    // the third leaves "quot;".
    for (const auto& step : kSteps) ReplaceAll(text, step.find, step.replacement);
}
