/*
 * Keeps a CRITICAL_SECTION inside the object's raw storage and passes it to the platform's calls
 * for entering, leaving and deleting.
 */
#include "platform/critical_section.h"

#include <windows.h>

#include <new>

namespace platform {

static_assert(sizeof(CRITICAL_SECTION) <= CriticalSection::kStorageSize, "storage too small");

namespace {
CRITICAL_SECTION* Native(unsigned char* storage) {
    return std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage));
}
}  // namespace

// The system may refer to the section by address, which is why it is initialised where it stays.
CriticalSection::CriticalSection() {
    InitializeCriticalSection(new (storage_) CRITICAL_SECTION);
}

CriticalSection::~CriticalSection() { DeleteCriticalSection(Native(storage_)); }

void CriticalSection::Enter() noexcept { EnterCriticalSection(Native(storage_)); }

void CriticalSection::Leave() noexcept { LeaveCriticalSection(Native(storage_)); }

}  // namespace platform
