/*
 * Expands %NAME% references from the process environment into a string, then copies it out if it
 * fits. An allocation failure gives 0, like a null source.
 */
#include "platform/environment.h"

#include <cstdlib>
#include <string>

#include "platform/allocation_failure.h"
#include "platform/wide_string.h"

namespace platform {

std::uint32_t ExpandEnvironmentVariables(const char16_t* source, char16_t* buffer, std::uint32_t bufferSize) {
    if (source == nullptr) return 0;
    return platform::OnAllocationFailure(0u, [&]() -> std::uint32_t {
        WideString out;
        const WideString text(source);
        std::size_t i = 0;
        while (i < text.size()) {
            // A percent sign with no partner, as in 50%, is copied as an ordinary character.
            const std::size_t close = text[i] == u'%' ? text.find(u'%', i + 1) : WideString::npos;
            if (close == WideString::npos) {
                out.push_back(text[i++]);
                continue;
            }
            std::string name;
            // An empty name, as in %%, or one with a character from 0x80 up is not looked up and
            // stays as written.
            bool narrow = close > i + 1;
            for (std::size_t k = i + 1; k < close; ++k) {
                if (text[k] >= 0x80) narrow = false;
                name.push_back(static_cast<char>(text[k]));
            }
            const char* value = narrow ? std::getenv(name.c_str()) : nullptr;
            if (value == nullptr) {
                // Not defined: the first '%' stays and the scan goes on from the second.
                out.push_back(text[i++]);
                continue;
            }
            for (const char* v = value; *v != '\0'; ++v) out.push_back(static_cast<unsigned char>(*v));
            // Resumes after the closing sign, so percent signs inside a value are not expanded
            // again.
            i = close + 1;
        }
        const std::size_t needed = out.size() + 1;
        if (needed > 0xFFFFFFFFu) return 0;
        // The size is returned even when nothing is copied, so the caller can provide a larger
        // buffer and call again.
        if (buffer != nullptr && needed <= bufferSize) {
            out.copy(buffer, out.size());
            buffer[out.size()] = u'\0';
        }
        return static_cast<std::uint32_t>(needed);
    });
}

}  // namespace platform
