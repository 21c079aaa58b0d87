// The random values that pad a record. Every reader ignores them; they only
// need to differ from record to record and from thread to thread.
#ifndef MOXTRACE_PLATFORM_PADRANDOM_H_
#define MOXTRACE_PLATFORM_PADRANDOM_H_

namespace moxtrace::platform {

// One draw in 0..RAND_MAX, of which the caller uses the low byte. Takes no
// process-wide lock, so threads that log at once do not wait on each other.
//
// On Windows this is msvcrt's rand(), whose state is already per thread.
// On Linux it is glibc's own generator with per-thread state (random_r): the
// first thread that draws starts where an unseeded rand() starts, so that a
// single-threaded host that never calls rand() or srand() writes the same
// bytes as one that pads with rand(); every other thread starts from a seed
// of its own, so that threads do not repeat each other's padding. The host's
// rand() sequence is neither consumed nor followed: its srand() does not
// change the padding.
int PadRandom();

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_PADRANDOM_H_
