// Once-only initialisation on the platform's own primitive: the first caller
// runs the function, and every other caller waits until it has returned. On
// Windows that is InitOnceExecuteOnce, so that the DLL needs no thread
// library (whose start-up would install handlers for the whole host
// process); elsewhere std::call_once.
#ifndef MOXTRACE_PLATFORM_ONCE_H_
#define MOXTRACE_PLATFORM_ONCE_H_

#include <type_traits>
#if !defined(_WIN32)
#include <mutex>
#endif

namespace moxtrace::platform {

// A zero-initialised static Once is ready to use; it is never reset.
class Once {
 public:
  constexpr Once() = default;
  Once(const Once&) = delete;
  Once& operator=(const Once&) = delete;

  // Calls `function()` the first time any thread gets here. It must not
  // throw (the library's functions do not).
  template <typename Function>
  void Run(Function&& function) {
#if defined(_WIN32)
    using Callable = std::remove_reference_t<Function>;
    RunOnce(
        &state_, [](void* context) { (*static_cast<Callable*>(context))(); }, &function);
#else
    std::call_once(flag_, function);
#endif
  }

 private:
#if defined(_WIN32)
  // `state` is an INIT_ONCE, one pointer zeroed when fresh.
  static void RunOnce(void** state, void (*call)(void*), void* context);
  void* state_ = nullptr;
#else
  std::once_flag flag_;
#endif
};

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_ONCE_H_
