#include "regex/regex_shorthand_table.h"

// The replacements are not folded by a case-insensitive compile; the searched
// text is folded instead, so their lower-case ranges still serve.
const RegexShorthand ShorthandTable[kShorthandCount] = {
    {u'a', u"([a-zA-Z0-9])"},
    {u'b', u"([ \\t])"},
    {u'c', u"([a-zA-Z])"},
    {u'd', u"([0-9])"},
    {u'h', u"([0-9a-fA-F])"},
    // A line break: a carriage return alone is tried first, then an optional
    // one before a line feed. The text holds the control characters themselves.
    {u'n', u"(\r|(\r?\n))"},
    {u'q', u"(\"[^\"]*\")|('[^']*')"},
    {u'w', u"([a-zA-Z]+)"},
    {u'z', u"([0-9]+)"},
};
