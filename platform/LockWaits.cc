// The bound on lock waits.
#include "platform/LockWaits.h"

namespace moxtrace::platform {

std::uint64_t LockWaits::Allowance(std::uint64_t nowUs) {
  if (quiet_ && nowUs - quietSinceUs_ < kLockQuietUs) {
    return kLockQuietRetryUs;
  }
  quiet_ = false;
  return kLockWaitBoundUs;
}

void LockWaits::RecordRunOut(bool changedHands, std::uint64_t nowUs) {
  if (changedHands) {
    quiet_ = false;
    return;
  }
  if (quiet_) {
    return;  // a held lock does not lengthen the quiet time
  }
  quiet_ = true;
  quietSinceUs_ = nowUs;
}

}  // namespace moxtrace::platform
