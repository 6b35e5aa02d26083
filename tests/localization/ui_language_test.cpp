/*
 * Feeds the language detection from fake sources, so no real environment, file or registry is
 * involved. Detection expands a path template, looks for the LastLanguage element in the file at
 * that path, then falls back to the registry string and last to the caller's default. A test fills
 * the public fields of FakeSources before the call and may read back afterwards what was asked
 * for. The tables build a fresh FakeSources for each row, so nothing carries over.
 */
#include "localization/ui_language.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/user_registry_value.h"

namespace {

const char16_t kExpandedPath[] = u"C:\\Users\\pat\\Application Data\\Zolva\\shared.xml";

// Sources the tests fill in: an environment that expands the template to a fixed
// path, at most one settings file, and the registry value as the Win32 query
// answers it for a 6-byte buffer.
class FakeSources final : public UiLanguageSources {
public:
    // Environment
    bool expansionFails = false;
    WideString expandedPath = kExpandedPath;
    // Settings file
    bool fileExists = false;
    // Raw bytes, which may contain zeros; the fake passes them on uncut, so finding the end of the
    // text is left to the code under test.
    std::string fileBytes;
    // Registry value
    bool valueExists = false;
    std::uint32_t valueType = platform::kRegSz;
    std::vector<unsigned char> valueBytes;

    // What a source throws instead of answering, as reading or holding a
    // text may.
    enum class Throw { Nothing, BadAlloc, LengthError, Other };
    // Set separately for the two sources, so that a failing file can be paired with a registry
    // that still answers.
    Throw fileThrows = Throw::Nothing;
    Throw registryThrows = Throw::Nothing;

    // Mutable because the overrides that record into them are const. They stay empty if the source
    // was not asked.
    mutable WideString expandedSource;
    mutable WideString fileAsked;

    // The thrown 42 does not derive from std::exception, so a handler for that class would miss
    // it.
    static void Raise(Throw what) {
        switch (what) {
        case Throw::Nothing: return;
        case Throw::BadAlloc: throw std::bad_alloc();
        case Throw::LengthError: throw std::length_error("basic_string::_M_create");
        case Throw::Other: throw 42;
        }
    }

    void SetFile(const std::string& bytes) {
        fileExists = true;
        fileBytes = bytes;
    }
    // Stores the low byte of each code unit first. "de" with its terminator takes 64 00 65 00 00
    // 00, exactly 6 bytes; "abc" fills the same 6 bytes only when terminated is false.
    void SetValue(const std::u16string& text, bool terminated = true,
                  std::uint32_t type = platform::kRegSz) {
        valueExists = true;
        valueType = type;
        valueBytes.clear();
        for (char16_t unit : text) {
            valueBytes.push_back(static_cast<unsigned char>(unit & 0xFF));
            valueBytes.push_back(static_cast<unsigned char>(unit >> 8));
        }
        if (terminated) valueBytes.insert(valueBytes.end(), {0, 0});
    }

    // Returns the size in code units including the terminator, or 0 on failure. When the buffer is
    // too small it is left untouched and only the size comes back, so the caller must compare the
    // result with bufferSize.
    std::uint32_t ExpandEnvironmentVariables(const char16_t* source, char16_t* buffer,
                                             std::uint32_t bufferSize) const override {
        expandedSource = source;
        if (expansionFails) return 0;
        const std::uint32_t needed = static_cast<std::uint32_t>(expandedPath.size() + 1);
        if (needed <= bufferSize) std::memcpy(buffer, expandedPath.c_str(), needed * sizeof(char16_t));
        return needed;
    }
    bool ReadFileBytes(const WideString& path, std::string& bytes) const override {
        // Recorded before anything can throw or fail, so a test sees the path even when no file is
        // there.
        fileAsked = path;
        Raise(fileThrows);
        if (!fileExists || path != expandedPath) return false;
        bytes = fileBytes;
        return true;
    }
    // byteCount is the buffer's capacity on entry and the value's size on return. With
    // kErrorMoreData neither buffer nor type is written.
    std::uint32_t ReadUserRegistryValue(const char16_t* subkey, const char16_t* valueName, unsigned char* buffer,
                                        std::uint32_t& byteCount, std::uint32_t& type) const override {
        Raise(registryThrows);
        if (!valueExists || WideString(subkey) != u"Software\\Zolva\\Phone\\UI\\General" ||
            WideString(valueName) != u"LastLanguage") {
            return platform::kErrorFileNotFound;
        }
        const std::uint32_t size = static_cast<std::uint32_t>(valueBytes.size());
        if (size > byteCount) {
            byteCount = size;
            return platform::kErrorMoreData;
        }
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (size != 0) std::memcpy(buffer, valueBytes.data(), size);
        byteCount = size;
        type = valueType;
        return platform::kErrorSuccess;
    }
};

// Puts the byte-order mark FF FE first, then each unit with its low byte first. A leading "<"
// gives 3C 00, so the fourth byte of such a file is already zero.
std::string Utf16Bytes(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

TEST(DetectUiLanguage, ReadsTheTemplatePath) {
    FakeSources sources;
    // Neither a file nor a value is set, so the default comes back, while the fake has still
    // recorded the template and the path.
    EXPECT_EQ(DetectUiLanguage(u"en", sources), u"en");
    EXPECT_EQ(sources.expandedSource, u"%HOMEDRIVE%%HOMEPATH%\\Application Data\\Zolva\\shared.xml");
    EXPECT_EQ(sources.expandedSource.size(), 55u);
    EXPECT_EQ(sources.fileAsked, kExpandedPath);
}

TEST(DetectUiLanguage, FileThenRegistryThenDefault) {
    const std::string ru = "<?xml version=\"1.0\"?>\r\n<Settings><LastLanguage>ru</LastLanguage></Settings>\r\n";
    // The registry holds "de" and the default is "en", so the result shows which source answered.
    // The element must hold at least one character: "<LastLanguage></LastLanguage>" alone does not
    // match, but with "x</LastLanguage>" after it the first closing tag becomes part of the value.
    // Texts with an embedded zero are built with an explicit length, because a plain literal would
    // end at that zero.
    const struct {
        const char* name;
        bool file;
        std::string bytes;
        bool value;
        const char16_t* expected;
    } cases[] = {
        {"file wins over registry", true, ru, true, u"ru"},
        {"registry without a file", false, "", true, u"de"},
        {"neither: the default", false, "", false, u"en"},
        {"file without a registry value", true, ru, false, u"ru"},
        {"element name in other letter cases", true, "<lastlanguage>ru</lastlanguage>", true, u"de"},
        {"value kept as written", true, "<LastLanguage> RU </LastLanguage>", true, u" RU "},
        {"two elements: the greedy group spans both", true,
         "<LastLanguage>ru</LastLanguage><LastLanguage>fr</LastLanguage>", true,
         u"ru</LastLanguage><LastLanguage>fr"},
        {"line breaks belong to the value", true, "<LastLanguage>\r\nru\n</LastLanguage>", true, u"\r\nru\n"},
        {"UTF-16 file ends at its first zero byte", true, Utf16Bytes(u"<LastLanguage>ru</LastLanguage>"), true,
         u"de"},
        {"empty file", true, "", true, u"de"},
        {"empty element", true, "<LastLanguage></LastLanguage>", true, u"de"},
        {"empty element with a later closing tag", true, "<LastLanguage></LastLanguage>x</LastLanguage>", true,
         u"</LastLanguage>x"},
        {"opening tag only", true, "<LastLanguage>ru", true, u"de"},
        {"text after a zero byte is not read", true, std::string("<Last\0Language>ru</LastLanguage>", 32), true,
         u"de"},
        {"binary garbage", true,
         std::string("\x01\xff\x80<\xfe\x7f\x1b", 7) + std::string(4096, '\xAA') +
             std::string("\0<LastLanguage>ru</LastLanguage>", 32),
         true, u"de"},
        {"garbage around an element", true, "\xc3\x28\xff<LastLanguage>ru</LastLanguage>\x9d", true, u"ru"},
    };
    for (const auto& c : cases) {
        FakeSources sources;
        if (c.file) sources.SetFile(c.bytes);
        if (c.value) sources.SetValue(u"de");
        EXPECT_EQ(DetectUiLanguage(u"en", sources), c.expected) << c.name;
    }
}

TEST(DetectUiLanguage, UnusablePathPassesToTheRegistry) {
    FakeSources failing;
    failing.expansionFails = true;
    // The file would answer "ru", so "de" shows that a failed expansion keeps it from being used.
    failing.SetFile("<LastLanguage>ru</LastLanguage>");
    failing.SetValue(u"de");
    EXPECT_EQ(DetectUiLanguage(u"en", failing), u"de");

    for (std::size_t units : {1023u, 1024u}) {  // the terminator is the 1,024th unit or does not fit
        FakeSources sources;
        // The fake's file is found under whatever expandedPath holds, so only the length of the
        // path decides. 1,023 units plus the terminator need 1,024 and fit; 1,024 units need 1,025
        // and the registry answers.
        sources.expandedPath = WideString(units, u'x');
        sources.SetFile("<LastLanguage>ru</LastLanguage>");
        sources.SetValue(u"de");
        EXPECT_EQ(DetectUiLanguage(u"en", sources), units == 1023 ? u"ru" : u"de") << units;
    }
}

// A settings file that cannot be held or widened (on a 32-bit process a text
// of 512 MiB or more is longer than a string can hold: std::length_error) is
// skipped and the registry decides; whatever fails unexpectedly gives the
// default, never an empty language.
TEST(DetectUiLanguage, FailuresToHoldTheTextPassToTheRegistryAndTheRestToTheDefault) {
    using Throw = FakeSources::Throw;
    for (Throw what : {Throw::BadAlloc, Throw::LengthError, Throw::Other}) {
        FakeSources sources;
        sources.SetFile("<LastLanguage>ru</LastLanguage>");
        sources.SetValue(u"de");
        sources.fileThrows = what;
        EXPECT_EQ(DetectUiLanguage(u"en", sources), u"de") << static_cast<int>(what);
        WideString text = u"untouched";
        // The exception must not leave ReadTextFile: it turns into false, and the caller's text
        // keeps its old content.
        EXPECT_FALSE(ReadTextFile(kExpandedPath, text, sources)) << static_cast<int>(what);
        EXPECT_EQ(text, u"untouched");

        // Now both sources throw, which leaves only the default.
        sources.registryThrows = what;
        EXPECT_EQ(DetectUiLanguage(u"en", sources), u"en") << static_cast<int>(what);
    }
}

TEST(ReadLanguageFromRegistry, SixByteStringValueOnly) {
    // The 6-byte buffer decides the size rows: "abc" with a terminator needs 8 bytes and gives the
    // default, without one it just fits. An empty string value is still a successful read, so it
    // yields an empty language and not the default.
    const struct {
        const char* name;
        std::u16string text;
        bool terminated;
        std::uint32_t type;
        const char16_t* expected;
    } cases[] = {
        {"two characters", u"de", true, platform::kRegSz, u"de"},
        {"three characters and the terminator do not fit", u"abc", true, platform::kRegSz, u"en"},
        {"three characters without a terminator fit", u"abc", false, platform::kRegSz, u"abc"},
        {"empty value with its terminator", u"", true, platform::kRegSz, u""},
        {"empty value without one", u"", false, platform::kRegSz, u""},
        {"text ends at the first NUL", std::u16string(u"d\0e", 3), false, platform::kRegSz, u"d"},
        {"REG_EXPAND_SZ", u"de", true, 2, u"en"},
        {"REG_BINARY", u"de", true, 3, u"en"},
    };
    for (const auto& c : cases) {
        FakeSources sources;
        sources.SetValue(c.text, c.terminated, c.type);
        EXPECT_EQ(ReadLanguageFromRegistry(u"en", sources), c.expected) << c.name;
    }

    FakeSources odd;  // an odd byte count keeps whole code units only
    // The fields are set by hand because SetValue writes bytes in pairs. Of the three bytes, the
    // first two form "d" and the last is dropped.
    odd.valueExists = true;
    odd.valueBytes = {'d', 0, 'e'};
    EXPECT_EQ(ReadLanguageFromRegistry(u"en", odd), u"d");

    FakeSources missing;
    // A default other than "en" shows that the result is the argument itself.
    EXPECT_EQ(ReadLanguageFromRegistry(u"xx", missing), u"xx");
}

// The return value separates a file that could not be read (false, text unchanged) from an empty
// one (true, text emptied). The last step starts with "abc" still in text, so it also shows that
// old content is replaced.
TEST(ReadTextFile, EndsAtTheFirstZeroByteAndKeepsFailuresApart) {
    FakeSources sources;
    WideString text = u"untouched";
    EXPECT_FALSE(ReadTextFile(kExpandedPath, text, sources));
    EXPECT_EQ(text, u"untouched");

    sources.SetFile(std::string("abc\0def", 7));
    EXPECT_TRUE(ReadTextFile(kExpandedPath, text, sources));
    EXPECT_EQ(text, u"abc");

    sources.SetFile("");
    EXPECT_TRUE(ReadTextFile(kExpandedPath, text, sources));
    EXPECT_EQ(text, u"");
}

}  // namespace
