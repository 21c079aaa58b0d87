// The bound on lock waits.
#include "platform/LockWaits.h"

namespace moxtrace::platform {

std::uint64_t LockWaits::Allowance(std::uint64_t nowUs) {
  if (quiet_) {
    if (nowUs - quietSinceUs_ < kLockQuietUs) {
      return kLockQuietRetryUs;
    }
    quiet_ = false;
    spentUs_ = 0;
  }
  return spentUs_ < kLockWaitBoundUs ? kLockWaitBoundUs - spentUs_ : 0;
}

void LockWaits::Record(std::uint64_t waitedUs, bool granted, std::uint64_t nowUs) {
  if (quiet_) {
    return;  // the quiet time runs its course, whatever the attempts find
  }
  if (granted) {
    spentUs_ = waitedUs == 0 ? 0 : spentUs_ + waitedUs;
    return;
  }
  quiet_ = true;
  quietSinceUs_ = nowUs;
  spentUs_ = 0;
}

}  // namespace moxtrace::platform
