#pragma once
// The user's language as the companion application left it: the element
// LastLanguage of its settings file, else its registry value, else a default.
// Nothing is cached; every call reads the sources again.
#include <cstdint>
#include <string>

#include "platform/wide_string.h"

// Where the language is read from. The system's sources are the platform's;
// tests give their own.
class UiLanguageSources {
public:
    virtual ~UiLanguageSources() = default;
    // As platform::ExpandEnvironmentVariables.
    virtual std::uint32_t ExpandEnvironmentVariables(const char16_t* source, char16_t* buffer,
                                                     std::uint32_t bufferSize) const = 0;
    // The whole file's bytes; false when it cannot be opened, is not a regular
    // file, its length does not fit in 32 bits, or it is too long to be widened
    // in this process (then nothing is read). A short read keeps what it got.
    // May throw std::bad_alloc.
    virtual bool ReadFileBytes(const WideString& path, std::string& bytes) const = 0;
    // As platform::ReadUserRegistryValue.
    virtual std::uint32_t ReadUserRegistryValue(const char16_t* subkey, const char16_t* valueName,
                                                unsigned char* buffer, std::uint32_t& byteCount,
                                                std::uint32_t& type) const = 0;
};

// The real environment, file system and user registry.
const UiLanguageSources& SystemUiLanguageSources();

// The settings file's language if it gives a non-empty one, else the registry's,
// else a copy of `defaultLanguage`. Cannot fail: whatever fails unexpectedly on
// the way gives the copy of `defaultLanguage` too (empty only if even that copy
// cannot be made).
WideString DetectUiLanguage(const WideString& defaultLanguage,
                            const UiLanguageSources& sources = SystemUiLanguageSources()) noexcept;

// The text of group 0 of "\<LastLanguage\>{.+}\<\/LastLanguage\>" in the file
// "%HOMEDRIVE%%HOMEPATH%\Application Data\Zolva\shared.xml"; empty when the path
// cannot be expanded, the file cannot be read, or nothing matches.
WideString ReadLanguageFromSettingsFile(const UiLanguageSources& sources = SystemUiLanguageSources());

// The REG_SZ value "LastLanguage" under HKEY_CURRENT_USER
// "Software\Zolva\Phone\UI\General" read into 6 bytes (at most three code units,
// up to the first NUL); a copy of `defaultLanguage` when it cannot be read, is of
// another type or does not fit. An empty value gives an empty language.
WideString ReadLanguageFromRegistry(const WideString& defaultLanguage,
                                    const UiLanguageSources& sources = SystemUiLanguageSources());

// The file's bytes up to the first zero byte, widened from the ANSI code page.
// True when the file could be read (also when empty); false when it cannot be
// opened or read whole into memory (missing, locked, a directory, too large for
// a 32-bit length or for the process, too long to widen, not convertible; a
// file too long to widen is refused by its length, before it is read).
bool ReadTextFile(const WideString& path, WideString& text,
                  const UiLanguageSources& sources = SystemUiLanguageSources());
