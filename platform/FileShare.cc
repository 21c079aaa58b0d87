// The shares of the files open in this process: a list, as a process has at
// most a few dozen log files open, guarded by one lock that is held only to
// find, add or remove an entry.
#include "platform/FileShare.h"

#include <new>
#include <utility>

namespace moxtrace::platform {

struct FileShareRef::Entry {
  FileIdentity id;
  int holders = 0;  // guarded by g_sharesGuard
  Entry* next = nullptr;
  FileShare share;
};

namespace {

// Built when the library is loaded, before any stream can be opened.
Mutex g_sharesGuard;
FileShareRef::Entry* g_shares = nullptr;  // guarded by g_sharesGuard

}  // namespace

FileShareRef FileShareRef::Acquire(const FileIdentity& id) {
  const MutexLock guard(&g_sharesGuard);
  if (!guard.held()) {
    return FileShareRef();
  }
  for (Entry* entry = g_shares; entry != nullptr; entry = entry->next) {
    if (entry->id == id) {
      ++entry->holders;
      return FileShareRef(entry);
    }
  }
  auto* entry = new (std::nothrow) Entry;
  if (entry == nullptr) {
    return FileShareRef();
  }
  entry->id = id;
  entry->holders = 1;
  entry->next = g_shares;
  g_shares = entry;
  return FileShareRef(entry);
}

FileShareRef::~FileShareRef() {
  if (entry_ == nullptr) {
    return;
  }
  // While the process ends with the list held by an ended thread, the entry
  // is left as it is.
  const MutexLock guard(&g_sharesGuard);
  if (!guard.held() || --entry_->holders > 0) {
    return;
  }
  for (Entry** at = &g_shares; *at != nullptr; at = &(*at)->next) {
    if (*at == entry_) {
      *at = entry_->next;
      break;
    }
  }
  delete entry_;
}

FileShareRef::FileShareRef(FileShareRef&& other) noexcept
    : entry_(std::exchange(other.entry_, nullptr)) {}

FileShareRef& FileShareRef::operator=(FileShareRef&& other) noexcept {
  if (this != &other) {
    FileShareRef dropped(std::move(*this));
    entry_ = std::exchange(other.entry_, nullptr);
  }
  return *this;
}

FileShare& FileShareRef::operator*() const { return entry_->share; }

int FileSharesForTesting() {
  const MutexLock guard(&g_sharesGuard);
  int count = 0;
  for (const FileShareRef::Entry* entry = g_shares; entry != nullptr;
       entry = entry->next) {
    ++count;
  }
  return count;
}

}  // namespace moxtrace::platform
