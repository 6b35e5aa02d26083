// Fuzz target: the language extraction over any settings-file content.
//
// Input: the file's bytes (cut to 64 KiB: the search is quadratic in the worst
// case, an opening tag at every position without a closing one). Checks: a
// language found is exactly what stands between an opening tag and a closing
// tag of the widened text, and detection answers the file's language, or, when
// there is none, the registry's (here: none, so the default).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "localization/ui_language.h"
#include "platform/ansi_code_page.h"
#include "platform/registry.h"

namespace {
constexpr std::size_t kMaxFileBytes = 64 * 1024;

class FileSources final : public UiLanguageSources {
public:
    explicit FileSources(std::string bytes) : bytes_(std::move(bytes)) {}
    std::uint32_t ExpandEnvironmentVariables(const char16_t*, char16_t* buffer,
                                             std::uint32_t bufferSize) const override {
        const char16_t path[] = u"C:\\Users\\u\\Application Data\\Zolva\\shared.xml";
        const std::uint32_t needed = sizeof(path) / sizeof(path[0]);
        if (needed > bufferSize) return needed;
        for (std::uint32_t i = 0; i < needed; ++i) buffer[i] = path[i];
        return needed;
    }
    bool ReadFileBytes(const WideString&, std::string& bytes) const override {
        bytes = bytes_;
        return true;
    }
    std::uint32_t ReadUserRegistryValue(const char16_t*, const char16_t*, unsigned char*, std::uint32_t&,
                                        std::uint32_t&) const override {
        return platform::kErrorFileNotFound;
    }

private:
    std::string bytes_;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxFileBytes) size = kMaxFileBytes;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const FileSources sources(bytes);

    const WideString language = ReadLanguageFromSettingsFile(sources);
    if (!language.empty()) {
        std::size_t end = bytes.find('\0');
        if (end == std::string::npos) end = bytes.size();
        WideString text;
        FUZZ_CHECK(platform::WidenFromAnsiCodePage(bytes.data(), end, text));
        const WideString element = u"<LastLanguage>" + language + u"</LastLanguage>";
        FUZZ_CHECK(text.find(element) != WideString::npos);
    }
    const WideString detected = DetectUiLanguage(u"en", sources);
    FUZZ_CHECK(detected == (language.empty() ? WideString(u"en") : language));
    return 0;
}
