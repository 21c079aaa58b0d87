// Test environments, and the library states they lend out.
#include "trace/TestEnvironment.h"

#include <mutex>
#include <new>
#include <vector>

#include "MoxTrace.h"
#include "platform/FileShare.h"
#include "trace/LibraryState.h"
#include "trace/ModuleTable.h"

namespace moxtrace::trace {

struct FreshState {
  FreshState() {
    environment.fileShares = &shares;
    environment.library = &state;
  }
  platform::Environment environment;
  LibraryState state;
  platform::FileShares shares;
};

namespace {

// Environments and their states are lent, and taken back, never freed: a
// queued module's writer thread outlives every environment and takes a use
// of its module in the table in force whenever it wakes, so it may still be
// reading an ended environment, and counting itself in its table. What is
// kept is reachable, its seams cleared and its tables empty, so at most as
// many exist as environments were ever in force at once.
struct StatePool {
  std::mutex lock;
  std::vector<FreshState*> idle;  // guarded by lock
};

StatePool& Pool() {
  static auto* pool = new StatePool;  // never destroyed, for the same reason
  return *pool;
}

// A state as a new one is, but for its (empty) table: the use counts of a
// writer thread that is still in it are left as they are.
void Restart(LibraryState& state) {
  state.firstOpen.~Once();
  new (&state.firstOpen) platform::Once();
  state.firstOpenDone.store(false);
  WipeLogKey(state.setKey);
  state.keyWasSet = false;
  for (std::atomic<std::uint32_t>& said : state.saidReasons) {
    said.store(0);
  }
}

FreshState* Borrow() {
  StatePool& pool = Pool();
  {
    const std::lock_guard<std::mutex> guard(pool.lock);
    if (!pool.idle.empty()) {
      FreshState* fresh = pool.idle.back();
      pool.idle.pop_back();
      Restart(fresh->state);
      return fresh;
    }
  }
  return new FreshState;
}

void GiveBack(FreshState* fresh) {
  StatePool& pool = Pool();
  const std::lock_guard<std::mutex> guard(pool.lock);
  pool.idle.push_back(fresh);
}

}  // namespace

TestEnvironment::TestEnvironment() : TestEnvironment(nullptr) {}

TestEnvironment::TestEnvironment(const platform::Clock* clock) : fresh_(Borrow()) {
  fresh_->environment.clock.store(clock);
  before_ = platform::InstallEnvironment(&fresh_->environment);
  FollowModuleTable();
}

TestEnvironment::~TestEnvironment() {
  // A close finishes a queued module's ring and waits for the uses of its
  // log; a log whose use outlasts that wait stays retired in the table, and
  // is freed by an open or close of the next environment that borrows it.
  for (int module = 0; module < kOpenableModuleCount; ++module) {
    CloseMoxLogFile(static_cast<TRACE_MODULE>(module));
  }
  platform::InstallEnvironment(before_);
  FollowModuleTable();
  // A writer thread that still reads this environment finds the system's.
  fresh_->environment.clock.store(nullptr);
  fresh_->environment.writeFaults.store(nullptr);
  fresh_->environment.mendSeam.store(nullptr);
  GiveBack(fresh_);
}

void TestEnvironment::SetClock(const platform::Clock* clock) {
  fresh_->environment.clock.store(clock);
}

void TestEnvironment::SetWriteFaults(platform::WriteFaults* faults) {
  fresh_->environment.writeFaults.store(faults);
}

void TestEnvironment::SetMendSeam(platform::MendSeam* seam) {
  fresh_->environment.mendSeam.store(seam);
}

bool TestEnvironment::FirstOpenDone() const { return fresh_->state.firstOpenDone.load(); }

int TestEnvironment::FileShareCount() const { return fresh_->shares.Count(); }

}  // namespace moxtrace::trace
