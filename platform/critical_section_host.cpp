/*
 * Keeps a std::mutex inside the object's raw storage: the constructor builds it in place, and
 * Enter and Leave lock and unlock it.
 */
#include "platform/critical_section.h"

#include <mutex>
#include <new>

namespace platform {

static_assert(sizeof(std::mutex) <= CriticalSection::kStorageSize, "storage too small");

namespace {
std::mutex* Native(unsigned char* storage) { return std::launder(reinterpret_cast<std::mutex*>(storage)); }
}  // namespace

CriticalSection::CriticalSection() { new (storage_) std::mutex; }

// Placement new has no matching delete, so the destructor is called by hand.
CriticalSection::~CriticalSection() { Native(storage_)->~mutex(); }

void CriticalSection::Enter() noexcept { Native(storage_)->lock(); }

void CriticalSection::Leave() noexcept { Native(storage_)->unlock(); }

}  // namespace platform
