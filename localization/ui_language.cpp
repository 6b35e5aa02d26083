#include "localization/ui_language.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include "localization/settings_language_search.h"
#include "platform/ansi_code_page.h"
#include "platform/environment.h"
#include "platform/text_file.h"
#include "platform/user_registry_value.h"

namespace {

const char16_t kSettingsPathTemplate[] = u"%HOMEDRIVE%%HOMEPATH%\\Application Data\\Zolva\\shared.xml";
constexpr std::uint32_t kTemplateBufferUnits = 256;
constexpr std::uint32_t kExpandedPathUnits = 1024;

const char16_t kRegistrySubkey[] = u"Software\\Zolva\\Phone\\UI\\General";
const char16_t kRegistryValueName[] = u"LastLanguage";
constexpr std::uint32_t kRegistryBufferBytes = 6;  // three UTF-16 code units

// The largest file whose length and terminator a 32-bit length still expresses.
constexpr std::uint64_t kLargestFileBytes = 0xFFFFFFFEu;
// The longest text whose bytes and widened units fit in one address space together.
constexpr std::uint64_t kLongestHeldText = static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) / 3;

class SystemSources final : public UiLanguageSources {
public:
    std::uint32_t ExpandEnvironmentVariables(const char16_t* source, char16_t* buffer,
                                             std::uint32_t bufferSize) const override {
        return platform::ExpandEnvironmentVariables(source, buffer, bufferSize);
    }

    bool ReadFileBytes(const WideString& path, std::string& bytes) const override {
        platform::SharedReadFile file;
        if (!file.Open(path)) return false;
        std::uint64_t length = 0;
        if (!file.Length(length)) return false;
        if (length > kLargestFileBytes || length >= bytes.max_size()) return false;
        // A file this process could not widen is not read at all: longer than
        // the converter takes, or too long for its bytes and its widened text
        // (two bytes a unit) to be held at once.
        if (length > platform::kLongestAnsiText || length > kLongestHeldText) return false;
        // Zero-filled first: a short read leaves the rest zero.
        std::string read(static_cast<std::size_t>(length), '\0');
        if (length != 0) (void)file.Read(&read[0], read.size());
        bytes.swap(read);
        return true;
    }

    std::uint32_t ReadUserRegistryValue(const char16_t* subkey, const char16_t* valueName, unsigned char* buffer,
                                        std::uint32_t& byteCount, std::uint32_t& type) const override {
        return platform::ReadUserRegistryValue(subkey, valueName, buffer, byteCount, type);
    }
};

// The file's bytes and the length of its text, which ends at the first zero
// byte. Throws std::bad_alloc.
bool ReadTextBytes(const WideString& path, const UiLanguageSources& sources, std::string& bytes,
                   std::size_t& end) {
    if (!sources.ReadFileBytes(path, bytes)) return false;
    end = platform::BytesBeforeZero(bytes.data(), bytes.size());
    return true;
}

// The file's text widened in one pass into a buffer that is not filled first;
// units[length] is zero. As ReadTextFile; throws std::bad_alloc.
struct WidenedText {
    std::unique_ptr<char16_t[]> units;
    std::size_t length = 0;
};

bool ReadWidenedText(const WideString& path, const UiLanguageSources& sources, WidenedText& text) {
    std::string bytes;
    std::size_t end = 0;
    if (!ReadTextBytes(path, sources, bytes, end)) return false;
    WidenedText widened;
    widened.units.reset(new char16_t[end + 1]);
    if (!platform::WidenFromAnsiCodePageInto(bytes.data(), end, widened.units.get(), widened.length)) return false;
    widened.units[widened.length] = u'\0';
    text = std::move(widened);
    return true;
}

}  // namespace

const UiLanguageSources& SystemUiLanguageSources() {
    static const SystemSources sources;
    return sources;
}

WideString DetectUiLanguage(const WideString& defaultLanguage, const UiLanguageSources& sources) noexcept {
    try {
        WideString language = ReadLanguageFromSettingsFile(sources);
        if (!language.empty()) return language;
        return ReadLanguageFromRegistry(defaultLanguage, sources);
    } catch (...) {
        // Whatever fails unexpectedly, the result is the default language.
        try {
            return defaultLanguage;
        } catch (...) {
            return WideString();
        }
    }
}

WideString ReadLanguageFromSettingsFile(const UiLanguageSources& sources) {
    try {
        char16_t pathTemplate[kTemplateBufferUnits] = {};
        static_assert(sizeof(kSettingsPathTemplate) <= sizeof(pathTemplate), "template fits its buffer");
        for (std::size_t i = 0; kSettingsPathTemplate[i] != u'\0'; ++i) pathTemplate[i] = kSettingsPathTemplate[i];

        char16_t path[kExpandedPathUnits] = {};
        const std::uint32_t needed = sources.ExpandEnvironmentVariables(pathTemplate, path, kExpandedPathUnits);
        if (needed == 0 || needed > kExpandedPathUnits) return WideString();
        path[kExpandedPathUnits - 1] = u'\0';

        WidenedText text;
        if (!ReadWidenedText(WideString(path), sources, text)) return WideString();
        return SearchSettingsLanguageInZeroFreeText(text.units.get(), text.length);
    } catch (...) {
        // A file that cannot be held or searched gives no language.
        return WideString();
    }
}

WideString ReadLanguageFromRegistry(const WideString& defaultLanguage, const UiLanguageSources& sources) {
    unsigned char buffer[kRegistryBufferBytes] = {};
    std::uint32_t byteCount = sizeof(buffer);
    std::uint32_t type = 0;
    const std::uint32_t error =
        sources.ReadUserRegistryValue(kRegistrySubkey, kRegistryValueName, buffer, byteCount, type);
    if (error != platform::kErrorSuccess || type != platform::kRegSz) return defaultLanguage;
    // Registry bytes are untrusted: never more than the buffer, whole code units
    // only, up to the first NUL whether or not one was stored.
    if (byteCount > sizeof(buffer)) byteCount = sizeof(buffer);
    WideString language;
    for (std::uint32_t i = 0; i + 1 < byteCount; i += 2) {
        const char16_t unit = static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8));
        if (unit == u'\0') break;
        language.push_back(unit);
    }
    return language;
}

bool ReadTextFile(const WideString& path, WideString& text, const UiLanguageSources& sources) {
    try {
        std::string bytes;
        std::size_t end = 0;
        if (!ReadTextBytes(path, sources, bytes, end)) return false;
        // Widened straight into the string (which cannot be had unfilled):
        // two buffers at a time, as the language search holds them.
        WideString widened(end, u'\0');
        std::size_t units = 0;
        if (!platform::WidenFromAnsiCodePageInto(bytes.data(), end, &widened[0], units)) return false;
        widened.resize(units);
        text.swap(widened);
        return true;
    } catch (...) {
        // Any failure to hold or widen the text (std::bad_alloc, std::length_error
        // of a string that cannot grow that far) counts as a file that cannot be read.
        return false;
    }
}
