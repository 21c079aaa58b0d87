// The example's clock seam on top of the library's test environment.
#include "SimulatedClock.h"

#include <atomic>

#include "platform/Platform.h"
#include "trace/TestEnvironment.h"

namespace moxtrace::examples {

// Both readings derive from one elapsed count, so local time and ticks advance together.
class SimulatedClock::Source final : public platform::Clock {
 public:
  Source(std::uint32_t startOfDayMs, std::uint32_t startTicks)
      : startOfDayMs_(startOfDayMs), startTicks_(startTicks) {}

  // Replaces the offset from the start; it does not add to it.
  void SetElapsed(std::uint32_t ms) { elapsed_.store(ms); }

  platform::LocalTime Now() const override {
    // 52,200,000 + 850 reads as 14:30:00.850; hours don't wrap at midnight.
    const std::uint32_t t = startOfDayMs_ + elapsed_.load();
    return {static_cast<int>(t / 3'600'000), static_cast<int>(t / 60'000 % 60),
            static_cast<int>(t / 1000 % 60), static_cast<int>(t % 1000)};
  }
  std::uint32_t Ticks() const override { return startTicks_ + elapsed_.load(); }

 private:
  const std::uint32_t startOfDayMs_;
  const std::uint32_t startTicks_;
  // Atomic because logging threads read it while the driver stores.
  std::atomic<std::uint32_t> elapsed_{0};
};

// The environment gets a raw pointer to the source, so `source_` is declared first and destroyed
// last.
SimulatedClock::SimulatedClock(std::uint32_t startOfDayMs, std::uint32_t startTicks)
    : source_(std::make_unique<Source>(startOfDayMs, startTicks)),
      environment_(std::make_unique<trace::TestEnvironment>(source_.get())) {}

// Defaulted here, where both pointees are complete types.
SimulatedClock::~SimulatedClock() = default;

void SimulatedClock::SetElapsed(std::uint32_t ms) { source_->SetElapsed(ms); }

std::string ExecutableFolder() {
  const std::string exe = platform::ExecutablePath();
  // Without a separator, npos + 1 wraps to 0 and the result is empty.
  return exe.substr(0, exe.rfind(platform::PathSeparator()) + 1);
}

char FolderSeparator() { return platform::PathSeparator(); }

}  // namespace moxtrace::examples
