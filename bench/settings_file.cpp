/*
 * Builds synthetic settings files of an exact length, with the language element placed, left open
 * or left out according to the case. GenerateSettingsFile joins a head, random sections, padding
 * and a tail, and draws its randomness from one generator seeded by the case. ExpectedLanguage
 * gives the answer that belongs to the same case, so the two must change together.
 */
#include "bench/settings_file.h"

#include <random>

namespace {

const char kHead[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<ZolvaSettings version=\"4.2\" xmlns:z=\"urn:zolva:settings\">\r\n";
// An array, not a pointer, so that sizeof less one gives the length without the terminating zero;
// kElement relies on the same.
const char kTail[] = "</ZolvaSettings>\r\n";
const char kElement[] = "    <LastLanguage>ru</LastLanguage>\r\n";
const char kOpenOnly[] = "    <LastLanguage>ru\r\n";

// Words with non-ASCII letters (UTF-8), as a phone book and call log hold them.
const char* const kWords[] = {"Zürich",  "Malmö",    "Kraków", "Ελένη", "Дмитрий", "São Paulo", "Łódź",
                              "Nguyễn",  "Čapek",    "Müller", "İzmir", "José",    "Ærø",       "contact",
                              "meeting", "callback", "home",   "work",  "mobile",  "office"};

// Uses the raw generator output modulo the count, not a library distribution, whose results can
// differ between implementations. An added or removed draw changes the text that follows it.
std::string Word(std::mt19937& random) { return kWords[random() % (sizeof kWords / sizeof kWords[0])]; }

// One <Section> with items, a note in CDATA and a nested list.
std::string Section(std::mt19937& random, unsigned index, bool everyUnclosed) {
    std::string s = "  <Section name=\"Group" + std::to_string(index) + "\" modified=\"2026-12-" +
                    std::to_string(1 + random() % 28) + "T10:" + std::to_string(10 + random() % 50) + ":00\">\r\n";
    const unsigned items = 3 + random() % 5;
    for (unsigned i = 0; i < items; ++i) {
        s += "    <Item key=\"" + Word(random) + std::to_string(random() % 1000) + "\" type=\"string\">";
        // A tag opened here is one more place where a match can begin but not end, which can make
        // a backtracking engine scan the rest of the file again.
        if (everyUnclosed) s += "<LastLanguage>";
        s += Word(random) + " " + Word(random) + "</Item>\r\n";
    }
    s += "    <Note><![CDATA[Call " + Word(random) + " about <" + Word(random) + "> & \"" + Word(random) +
         "\" before 5 > 3]]></Note>\r\n";
    s += "    <List count=\"2\">\r\n      <Entry id=\"" + std::to_string(random() % 100000) + "\" flag=\"true\"/>\r\n";
    s += "      <Entry id=\"" + std::to_string(random() % 100000) + "\">" + Word(random) + "</Entry>\r\n    </List>\r\n";
    s += "  </Section>\r\n";
    return s;
}

}  // namespace

const char* SettingsCaseLetter(SettingsCase c) {
    switch (c) {
        case SettingsCase::NearStart: return "a";
        case SettingsCase::NearEnd: return "b";
        case SettingsCase::Absent: return "c";
        case SettingsCase::Unclosed: return "d";
        case SettingsCase::EveryUnclosed: return "e";
    }
    return "?";
}

const char* SettingsCaseTitle(SettingsCase c) {
    switch (c) {
        case SettingsCase::NearStart: return "element near the start";
        case SettingsCase::NearEnd: return "element near the end";
        case SettingsCase::Absent: return "no element";
        case SettingsCase::Unclosed: return "opening tag near the start, never closed";
        case SettingsCase::EveryUnclosed: return "every item opens the tag, none closes";
    }
    return "?";
}

std::string ExpectedLanguage(SettingsCase c) {
    return c == SettingsCase::NearStart || c == SettingsCase::NearEnd ? "ru" : "";
}

std::string GenerateSettingsFile(SettingsCase c, std::size_t size) {
    std::mt19937 random(20261220 + static_cast<unsigned>(c));
    std::string out = kHead;
    const bool every = c == SettingsCase::EveryUnclosed;
    // The first section, then the element for (a) and (d).
    out += Section(random, 0, every);
    if (c == SettingsCase::NearStart) out += kElement;
    if (c == SettingsCase::Unclosed) out += kOpenOnly;
    const std::size_t last = c == SettingsCase::NearEnd ? sizeof kElement - 1 : 0;
    // Room for what must follow the padding: the 18 bytes of the tail, and for NearEnd the 37 of
    // the element as well, 55 together.
    const std::size_t reserve = (sizeof kTail - 1) + last;
    // Stops at the first section that does not fit, even if a shorter one might. The seed does not
    // depend on the size, so a larger file repeats the sections of a smaller one and goes on.
    for (unsigned index = 1;; ++index) {
        const std::string section = Section(random, index, every);
        if (out.size() + section.size() + reserve > size) break;
        out += section;
    }
    // Spaces up to the size (a file saved with padding), then the tail.
    out.append(size - reserve - out.size() > size ? 0 : size - reserve - out.size(), ' ');
    if (c == SettingsCase::NearEnd) out += kElement;
    out += kTail;
    // Matters when the head, first section and tail alone exceed size: the padding count then
    // wraps around and is taken as 0, and the surplus is cut here.
    out.resize(size, ' ');
    return out;
}
