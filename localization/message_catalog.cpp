/*
 * Keeps one language's messages in memory and answers key lookups from them. Load replaces the
 * map, the language code and the loaded flag together under the write lock; readers copy what they
 * need under the read lock and do the text replacement after releasing it.
 */
#include "localization/message_catalog.h"

#include "localization/text_replacement.h"
#include "platform/allocation_failure.h"

MessageCatalog g_messageCatalog;

MessageCatalog::MessageCatalog(MessageTableParser tableParser) : parser_(tableParser) {}

bool MessageCatalog::Load(std::uint16_t resourceId, const char16_t* requested) {
    // Taken before the check, so of two threads asking for the same new code the second finds it
    // already loaded if the first succeeded.
    ReadWriteLockGuard guard(lock_, LockMode::Write);
    const char16_t* code = requested != nullptr ? requested : u"";
    if (loaded_ && language_ == code) return true;
    loaded_ = platform::OnAllocationFailure(false, [&] {
        const bool parsed = parser_(resourceId, code, messages_);
        // Assigned inside the guarded call, so running out of memory while copying the code counts
        // as a failed load.
        if (parsed) language_ = code;
        return parsed;
    });
    if (!loaded_) {
        messages_.clear();
        language_ = u"??";  // fits the string's own storage: no allocation
    }
    return loaded_;
}

WideString MessageCatalog::Lookup(const WideString& key) const {
    ReadWriteLockGuard guard(lock_, LockMode::Read);
    const auto found = messages_.find(key);
    return found != messages_.end() ? found->second : key;
}

WideString MessageCatalog::Translate(const WideString& key) const {
    WideString text = Lookup(key);
    ApplyReplacementSteps(text);
    return text;
}

WideString MessageCatalog::Translate(const WideString& key, WideString& languageOut) const {
    WideString text;
    {
        ReadWriteLockGuard guard(lock_, LockMode::Read);
        const auto found = messages_.find(key);
        text = found != messages_.end() ? found->second : key;
        languageOut = language_;
    }
    ApplyReplacementSteps(text);
    return text;
}

bool MessageCatalog::IsLoaded() const {
    ReadWriteLockGuard guard(lock_, LockMode::Read);
    return loaded_;
}

WideString MessageCatalog::Language() const {
    ReadWriteLockGuard guard(lock_, LockMode::Read);
    return language_;
}

MessageMap MessageCatalog::Messages() const {
    ReadWriteLockGuard guard(lock_, LockMode::Read);
    return messages_;
}
