// The turn passes from input to input under one mutex; only the holder of
// the turn calls the sink, so the sink needs no lock of its own.
#include "tools/report/CallTurns.h"

namespace moxtrace::tools {

void CallTurns::Add(std::size_t input, Held& held, reading::CallValue call,
                    std::string text) {
  held.emplace_back(std::move(call), std::move(text));
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (turn_ != input) {
      if (held.size() < kHeldCalls) {
        return;
      }
      turned_.wait(lock, [this, input] { return turn_ == input; });
    }
  }
  HandOver(held);
}

void CallTurns::Finish(std::size_t input, Held& held) {
  HandOver(held);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    turn_ = input + 1;
  }
  turned_.notify_all();
}

void CallTurns::HandOver(Held& held) {
  for (auto& [call, text] : held) {
    sink_.Take(call, std::move(text), out_);
  }
  held.clear();
}

}  // namespace moxtrace::tools
