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
  LibraryState state;
  platform::FileShares shares;
};

namespace {

// States are lent, and taken back, never freed: a queued module's writer
// thread outlives every environment and takes a use of its module in the
// table in force whenever it wakes, so it may still be counting itself in
// an ended environment's table. What is kept is reachable, and its tables
// are empty, so at most as many exist as environments were ever in force at
// once.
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
  environment_.clock.store(clock);
  environment_.fileShares = &fresh_->shares;
  environment_.library = &fresh_->state;
  before_ = platform::InstallEnvironment(&environment_);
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
  GiveBack(fresh_);
}

void TestEnvironment::SetClock(const platform::Clock* clock) {
  environment_.clock.store(clock);
}

void TestEnvironment::SetWriteFaults(platform::WriteFaults* faults) {
  environment_.writeFaults.store(faults);
}

void TestEnvironment::SetMendSeam(platform::MendSeam* seam) {
  environment_.mendSeam.store(seam);
}

bool TestEnvironment::FirstOpenDone() const { return fresh_->state.firstOpenDone.load(); }

int TestEnvironment::FileShareCount() const { return fresh_->shares.Count(); }

}  // namespace moxtrace::trace
