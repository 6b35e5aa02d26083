#pragma once
// The process-wide store of message texts for one language. Loads take the lock
// in write mode for their whole run, lookups in read mode for the search and the
// copy, so a lookup sees the catalogue wholly before or wholly after a load.
#include <cstdint>

#include "localization/message_table.h"
#include "localization/read_write_lock.h"
#include "platform/wide_string.h"

// Fills the map for a language from a message table (see ParseMessageTable).
using MessageTableParser = bool (*)(std::uint16_t resourceId, const char16_t* language,
                                    MessageMap& messages);

class MessageCatalog {
public:
    // `tableParser` reads the table; the module's catalogue uses ParseMessageTable.
    explicit MessageCatalog(MessageTableParser tableParser = ParseMessageTable);
    MessageCatalog(const MessageCatalog&) = delete;
    MessageCatalog& operator=(const MessageCatalog&) = delete;

    // Parses the table for `requested` unless the last load succeeded for exactly
    // this code. Returns whether the catalogue is loaded. After a failure the
    // catalogue is empty with language "??", and the next Load parses again.
    bool Load(std::uint16_t resourceId, const char16_t* requested);

    // The text stored under `key` (an empty text is a text), or the key itself
    // when there is no entry. Under the read lock; std::bad_alloc from the copy
    // passes to the caller with the lock released.
    WideString Lookup(const WideString& key) const;

    // Lookup, then the fixed replacement steps (see ApplyReplacementSteps) on the
    // private copy, outside the lock.
    WideString Translate(const WideString& key) const;

    // Translate, and the language of the catalogue the text came from, both
    // read under one lock: a load on another thread cannot pair the text of
    // one language with the code of another.
    WideString Translate(const WideString& key, WideString& language) const;

    // Observers, each under the read lock.
    bool IsLoaded() const;
    WideString Language() const;
    MessageMap Messages() const;

private:
    bool loaded_ = false;
    WideString language_ = u"??";
    MessageMap messages_;
    mutable ReadWriteLock lock_;  // guards the three fields above
    MessageTableParser parser_;
};

// The one catalogue of the process, shared by every button.
extern MessageCatalog g_messageCatalog;
