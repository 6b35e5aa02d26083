#pragma once
// Text put inside a quoted token of a registry script: the script reads a
// doubled quote there as one, so every quote of the text is written twice
// (and whatever else the caller names, such as the `%` that would start a
// replacement). The one doubler for the module, the tool and the type
// library's script writer.

// Writes the zero-terminated `text` to `out`, each unit that the
// zero-terminated `doubled` holds written twice; returns the end of what it
// wrote (no terminator is written).
template <typename Unit, typename Out>
Out CopyDoublingUnits(const Unit* text, const Unit* doubled, Out out) {
    for (; *text != 0; ++text) {
        *out++ = *text;
        for (const Unit* d = doubled; *d != 0; ++d) {
            if (*d == *text) {
                *out++ = *text;
                break;
            }
        }
    }
    return out;
}
