// The progress line.
#include "tools/message/Progress.h"

#include <string>

namespace moxtrace::tools {
namespace {

constexpr auto kFirstDraw = std::chrono::seconds(1);
constexpr auto kRedraw = std::chrono::milliseconds(250);
// Reading the clock for every record would cost more than the record.
constexpr unsigned kCallsPerClockRead = 1024;

}  // namespace

// lastDraw_ copies start_, which is declared before it and so is already set.
Progress::Progress(std::FILE* err, bool enabled)
    : err_(err), enabled_(enabled), start_(Clock::now()), lastDraw_(start_) {}

void Progress::Update(std::string_view file, uint64_t bytes, uint64_t records) {
  // Calls 1 to 1023 return here and the 1024th reads the clock, so a run with fewer calls draws
  // nothing.
  if (!enabled_ || ++calls_ % kCallsPerClockRead != 0) {
    return;
  }
  const Clock::time_point now = Clock::now();
  if (now - start_ < kFirstDraw || now - lastDraw_ < kRedraw) {
    return;
  }
  lastDraw_ = now;
  // A string_view need not end in a null character, which %s relies on.
  const std::string name(file);
  (void)std::fprintf(err_, "\r\033[K%s: %llu MiB, %llu records", name.c_str(),
                     static_cast<unsigned long long>(bytes >> 20),
                     static_cast<unsigned long long>(records));
  (void)std::fflush(err_);
  shown_ = true;
}

void Progress::Clear() {
  // Without a drawn line no escape sequence is written, so a disabled progress leaves the stream
  // untouched.
  if (!shown_) {
    return;
  }
  (void)std::fputs("\r\033[K", err_);
  (void)std::fflush(err_);
  shown_ = false;
}

}  // namespace moxtrace::tools
