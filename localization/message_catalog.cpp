#include "localization/message_catalog.h"

#include "localization/text_replacement.h"
#include "platform/allocation_failure.h"

MessageCatalog g_messageCatalog;

MessageCatalog::MessageCatalog(MessageTableParser tableParser) : parser(tableParser) {}

bool MessageCatalog::Load(std::uint16_t resourceId, const char16_t* requested) {
    ReadWriteLockGuard guard(lock, LockMode::Write);
    const char16_t* code = requested != nullptr ? requested : u"";
    if (loaded && language == code) return true;
    loaded = platform::OnAllocationFailure(false, [&] {
        const bool parsed = parser(resourceId, code, messages);
        if (parsed) language = code;
        return parsed;
    });
    if (!loaded) {
        messages.clear();
        language = u"??";  // fits the string's own storage: no allocation
    }
    return loaded;
}

WideString MessageCatalog::Lookup(const WideString& key) const {
    ReadWriteLockGuard guard(lock, LockMode::Read);
    const auto found = messages.find(key);
    return found != messages.end() ? found->second : key;
}

WideString MessageCatalog::Translate(const WideString& key) const {
    WideString text = Lookup(key);
    ApplyReplacementSteps(text);
    return text;
}

WideString MessageCatalog::Translate(const WideString& key, WideString& languageOut) const {
    WideString text;
    {
        ReadWriteLockGuard guard(lock, LockMode::Read);
        const auto found = messages.find(key);
        text = found != messages.end() ? found->second : key;
        languageOut = language;
    }
    ApplyReplacementSteps(text);
    return text;
}

bool MessageCatalog::IsLoaded() const {
    ReadWriteLockGuard guard(lock, LockMode::Read);
    return loaded;
}

WideString MessageCatalog::Language() const {
    ReadWriteLockGuard guard(lock, LockMode::Read);
    return language;
}

MessageMap MessageCatalog::Messages() const {
    ReadWriteLockGuard guard(lock, LockMode::Read);
    return messages;
}
