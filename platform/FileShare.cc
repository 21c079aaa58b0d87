// The shares of the files open in an environment: a list, as a process has
// at most a few dozen log files open, guarded by one lock that is held only
// to find, add or remove an entry.
#include "platform/FileShare.h"

#include <new>
#include <utility>

#include "platform/Environment.h"

namespace moxtrace::platform {

struct FileShareRef::Entry {
  FileShares* registry = nullptr;
  FileIdentity id;
  int holders = 0;  // guarded by registry->guard_
  Entry* next = nullptr;
  FileShare share;
};

namespace {

// The process's own. Built when the library is loaded, before any stream
// can be opened; never destroyed.
union ProcessShares {
  ProcessShares() : shares() {}
  ~ProcessShares() {}  // NOLINT(modernize-use-equals-default): keeps the shares
  ProcessShares(const ProcessShares&) = delete;
  ProcessShares& operator=(const ProcessShares&) = delete;
  FileShares shares;
};
ProcessShares g_processShares;

FileShares& SharesInForce() {
  FileShares* shares = CurrentEnvironment().fileShares;
  return shares != nullptr ? *shares : g_processShares.shares;
}

}  // namespace

FileShareRef FileShareRef::Acquire(const FileIdentity& id) {
  FileShares& shares = SharesInForce();
  const MutexLock guard(&shares.guard_);
  if (!guard.held()) {
    return FileShareRef();
  }
  for (Entry* entry = shares.entries_; entry != nullptr; entry = entry->next) {
    if (entry->id == id) {
      ++entry->holders;
      return FileShareRef(entry);
    }
  }
  auto* entry = new (std::nothrow) Entry;
  if (entry == nullptr) {
    return FileShareRef();
  }
  entry->registry = &shares;
  entry->id = id;
  entry->holders = 1;
  entry->next = shares.entries_;
  shares.entries_ = entry;
  return FileShareRef(entry);
}

FileShareRef::~FileShareRef() {
  if (entry_ == nullptr) {
    return;
  }
  // While the process ends with the list held by an ended thread, the entry
  // is left as it is.
  FileShares& shares = *entry_->registry;
  const MutexLock guard(&shares.guard_);
  if (!guard.held() || --entry_->holders > 0) {
    return;
  }
  for (Entry** at = &shares.entries_; *at != nullptr; at = &(*at)->next) {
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

int FileShares::Count() {
  const MutexLock guard(&guard_);
  int count = 0;
  for (const FileShareRef::Entry* entry = entries_; entry != nullptr;
       entry = entry->next) {
    ++count;
  }
  return count;
}

}  // namespace moxtrace::platform
