// The operating-system side of a module's record queue: the ring's file in
// memory-backed storage of the user's own that outlives the process, the
// lock that tells whether its owner lives, the left rings of owners that are
// gone, and the library's writer thread with its wake-up.
#ifndef MOXTRACE_PLATFORM_RINGFILE_H_
#define MOXTRACE_PLATFORM_RINGFILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace moxtrace::platform {

// The folder of the user's rings: on Linux "moxtrace" under
// $XDG_RUNTIME_DIR when that is a directory of the user's own with mode
// 0700, else "/dev/shm/moxtrace-<uid>". Empty where there is none (or on a
// platform without rings). Creates nothing.
std::string RingFolder();

// This process's id.
std::uint32_t ProcessId();

// A ring this process owns: a file of the ring folder, mapped shared and
// locked by this process for as long as the object lives.
class RingFile {
 public:
  virtual ~RingFile() = default;
  virtual std::uint8_t* Data() = 0;
  virtual std::size_t Size() const = 0;
  // Removes the file; the mapping stays usable until the object goes.
  virtual void Remove() = 0;
};

// Creates the ring `name` (a plain file name) of `size` bytes in the ring
// folder, which it makes (mode 0700) when missing: created exclusively, not
// following links, with mode 0600, its space reserved before it is mapped
// (touching a page that a full tmpfs cannot give would kill the process),
// locked, and its first `headerSize` bytes set to `header` before the name
// appears, so that no one sees it without its header. nullptr, with the
// reason in `why`, when any step fails.
std::unique_ptr<RingFile> CreateRingFile(const std::string& name, std::size_t size,
                                         const void* header, std::size_t headerSize,
                                         std::string* why);

// A ring whose owner is gone, opened and locked by this process: its bytes
// as read() gave them, never a mapping (another may truncate the file).
class LeftRing {
 public:
  virtual ~LeftRing() = default;
  virtual const std::string& Bytes() const = 0;
  virtual const std::string& Name() const = 0;
  // Writes n bytes at `offset` of the file (the ring's marks); false when
  // they are not all written.
  virtual bool WriteAt(std::uint64_t offset, const void* data, std::size_t n) = 0;
  // Removes the file while this process still holds its lock.
  virtual void Remove() = 0;
};

// A ring being made is named kRingMakingPrefix followed by its name.
inline constexpr const char* kRingMakingPrefix = ".making-";

// Calls `visit` for each ring of the ring folder whose name starts with
// `prefix`, that is a regular file of this user of at most `maxSize` bytes,
// and whose lock is free: its owner is gone. A ring's name has its owner's
// pid in decimal right after `prefix`; when that process is gone and the
// lock still held (the system lets a killed process's locks go just after
// it is reaped), the lock is waited for a few milliseconds. A ring that another process
// took up or removed meanwhile is skipped. With `lockIt` false (a reader
// that only looks) the lock is only tested, and nothing may be written.
void ForEachLeftRing(const std::string& prefix, std::size_t maxSize, bool lockIt,
                     const std::function<void(LeftRing&)>& visit);

// The library's writer threads, one per queued module number: runs
// `body(index)` on a thread of its own that the process never waits for.
// False when it cannot be started. `index` is below kMaxWriterThreads.
inline constexpr int kMaxWriterThreads = 32;
bool StartWriterThread(void (*body)(int), int index);

// The drain of every queue at the process's end, for a platform whose end
// the library sees: Windows calls it in the DLL's detach when the process
// terminates, after the system has ended every other thread (on Linux
// exit() runs the library's destructors instead, and nothing calls it).
// Set by the first queued open.
void SetProcessEndDrain(void (*drain)());

// True in a child that fork() made of a process that had started a writer
// thread: the child has the parent's rings mapped but no writer thread,
// and must leave them to the parent. Cheap: one atomic load.
bool ForkedFromWriter();

// A wake-up for writer thread `index`: a signal is sticky until its Wait
// takes it.
void SignalWriter(int index);
// Waits until SignalWriter(index) or `milliseconds` have passed.
void WaitForWriterSignal(int index, unsigned milliseconds);

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_RINGFILE_H_
