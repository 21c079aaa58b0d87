// The rings of queued modules on Linux: files on a tmpfs of the user's own,
// mapped shared, locked with flock while their owner lives.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <utility>

#include "platform/Platform.h"
#include "platform/RingFile.h"

namespace moxtrace::platform {
namespace {

// A folder that only this user can enter: a directory (not a link) of the
// user's own with mode 0700.
bool IsPrivateFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::getuid() && (st.st_mode & 0777) == 0700;
}

std::string Because(const char* step, int error) {
  return std::string(step) + ": " + std::strerror(error);
}

// The folder, made when missing; empty with the reason when it is not (or
// cannot be made) a private folder.
std::string MakeRingFolder(std::string* why) {
  std::string folder = RingFolder();
  if (folder.empty()) {
    *why = "no private runtime folder";
    return {};
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *why = Because("ring folder", errno);
    return {};
  }
  if (!IsPrivateFolder(folder)) {
    *why = "ring folder is not the user's own with mode 0700";
    return {};
  }
  return folder;
}

class LinuxRingFile final : public RingFile {
 public:
  LinuxRingFile(int fd, std::uint8_t* data, std::size_t size, std::string path)
      : fd_(fd), data_(data), size_(size), path_(std::move(path)) {}
  ~LinuxRingFile() override {
    ::munmap(data_, size_);
    ::close(fd_);  // lets the lock go
  }
  LinuxRingFile(const LinuxRingFile&) = delete;
  LinuxRingFile& operator=(const LinuxRingFile&) = delete;
  std::uint8_t* Data() override { return data_; }
  std::size_t Size() const override { return size_; }
  void Remove() override {
    if (!removed_) {
      ::unlink(path_.c_str());
      removed_ = true;
    }
  }

 private:
  int fd_;
  std::uint8_t* data_;
  std::size_t size_;
  std::string path_;
  bool removed_ = false;
};

class LinuxLeftRing final : public LeftRing {
 public:
  LinuxLeftRing(int fd, std::string path, std::string name, std::string bytes)
      : fd_(fd),
        path_(std::move(path)),
        name_(std::move(name)),
        bytes_(std::move(bytes)) {}
  ~LinuxLeftRing() override { ::close(fd_); }
  LinuxLeftRing(const LinuxLeftRing&) = delete;
  LinuxLeftRing& operator=(const LinuxLeftRing&) = delete;
  const std::string& Bytes() const override { return bytes_; }
  const std::string& Name() const override { return name_; }
  bool WriteAt(std::uint64_t offset, const void* data, std::size_t n) override {
    return ::pwrite(fd_, data, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
  }
  void Remove() override { ::unlink(path_.c_str()); }

 private:
  int fd_;
  std::string path_;
  std::string name_;
  std::string bytes_;
};

bool ReadWhole(int fd, std::size_t size, std::string* bytes) {
  bytes->assign(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n =
        ::pread(fd, bytes->data() + got, size - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      bytes->resize(got);
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// A descriptor closed on every way out, a thrown allocation failure
// included, until Release() hands it on.
class OwnedDescriptor {
 public:
  explicit OwnedDescriptor(int fd) : fd_(fd) {}
  ~OwnedDescriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
  int get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// A directory stream closed on every way out, likewise.
class OwnedDirectory {
 public:
  explicit OwnedDirectory(DIR* dir) : dir_(dir) {}
  ~OwnedDirectory() { ::closedir(dir_); }
  OwnedDirectory(const OwnedDirectory&) = delete;
  OwnedDirectory& operator=(const OwnedDirectory&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

// The owner's pid after the prefix; 0 when the name has none.
pid_t OwnerOf(const std::string& name, std::size_t prefixLength) {
  long pid = 0;
  for (std::size_t at = prefixLength;
       at < name.size() && name[at] >= '0' && name[at] <= '9' && pid < 100000000; ++at) {
    pid = pid * 10 + (name[at] - '0');
  }
  return static_cast<pid_t>(pid);
}

// The ring's lock, had when its owner is gone: at once, or within a few
// milliseconds when the owner's pid names no process any more.
bool LockLeftRing(int fd, pid_t owner) {
  constexpr int kRounds = 50;
  for (int round = 0;; ++round) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      return true;
    }
    if (errno != EWOULDBLOCK || round == kRounds || owner <= 0 || ::kill(owner, 0) == 0 ||
        errno != ESRCH) {
      return false;
    }
    PauseBriefly();
  }
}

pthread_mutex_t g_wakeLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_wake = PTHREAD_COND_INITIALIZER;
// One condition for all writers: a signal is rare (a ring a quarter full),
// and each writer looks only at its own flag.
bool g_signalled[kMaxWriterThreads] = {};  // guarded by g_wakeLock

struct WriterStart {
  void (*body)(int) = nullptr;
  int index = 0;
};
WriterStart g_starts[kMaxWriterThreads];

std::atomic<bool> g_forked{false};

void MarkForked() { g_forked.store(true, std::memory_order_relaxed); }

void* RunBody(void* start) {
  const WriterStart* writer = static_cast<const WriterStart*>(start);
  writer->body(writer->index);
  return nullptr;
}

}  // namespace

std::string RingFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime)) {
    return std::string(runtime) + "/moxtrace";
  }
  return "/dev/shm/moxtrace-" + std::to_string(::getuid());
}

std::uint32_t ProcessId() { return static_cast<std::uint32_t>(::getpid()); }

std::unique_ptr<RingFile> CreateRingFile(const std::string& name, std::size_t size,
                                         const void* header, std::size_t headerSize,
                                         std::string* why) {
  const std::string folder = MakeRingFolder(why);
  if (folder.empty()) {
    return nullptr;
  }
  if (headerSize > size) {
    *why = "ring smaller than its header";
    return nullptr;
  }
  // Made under a name that no recovery looks at, and given its final name
  // only once it is locked, reserved and has its header.
  const std::string path = folder + "/" + name;
  const std::string making = folder + "/" + kRingMakingPrefix + name;
  const int fd =
      ::open(making.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    *why = Because("ring file", errno);
    return nullptr;
  }
  // The file goes first: the reason's text may fail to be made.
  auto fail = [&](const char* step, int error) -> std::unique_ptr<RingFile> {
    ::unlink(making.c_str());
    ::close(fd);
    *why = Because(step, error);
    return nullptr;
  };
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    return fail("ring lock", errno);
  }
  const int reserved = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
  if (reserved != 0) {
    return fail("ring space", reserved);
  }
  void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) {
    return fail("ring mapping", errno);
  }
  auto* data = static_cast<std::uint8_t*>(mapped);
  std::memcpy(data, header, headerSize);
  if (::link(making.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::munmap(mapped, size);
    return fail("ring name", error);
  }
  ::unlink(making.c_str());
  // Without memory for the ring's object the ring goes again, whole.
  std::string kept;
  RingFile* ring = nullptr;
  try {
    kept = path;
    ring = new (std::nothrow) LinuxRingFile(fd, data, size, std::move(kept));
  } catch (...) {
  }
  if (ring == nullptr) {
    ::munmap(mapped, size);
    ::unlink(path.c_str());
    ::close(fd);
    *why = "ring memory";
    return nullptr;
  }
  return std::unique_ptr<RingFile>(ring);
}

void ForEachLeftRing(const std::string& prefix, std::size_t maxSize, bool lockIt,
                     const std::function<void(LeftRing&)>& visit) {
  const std::string folder = RingFolder();
  if (folder.empty() || !IsPrivateFolder(folder)) {
    return;
  }
  DIR* opened = ::opendir(folder.c_str());
  if (opened == nullptr) {
    return;
  }
  // The folder holds the rings of every log and process of this user, and
  // any step below may fail for want of memory: nothing opened here stays
  // open then.
  const OwnedDirectory dir(opened);
  while (const dirent* entry = ::readdir(dir.get())) {
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) {
      continue;
    }
    std::string name = entry->d_name;
    std::string path = folder;
    path += '/';
    path += name;
    OwnedDescriptor fd(::open(path.c_str(), (lockIt ? O_RDWR : O_RDONLY) | O_NOFOLLOW |
                                                O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
      continue;
    }
    struct stat st {};
    struct stat now {};
    // The owner holds the lock while it lives. Once it is had, the file
    // must still be the one at the name: a recovery before this one
    // removes it while it holds the lock.
    const bool usable = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
                        st.st_uid == ::getuid() &&
                        static_cast<std::uint64_t>(st.st_size) <= maxSize &&
                        LockLeftRing(fd.get(), OwnerOf(name, prefix.size())) &&
                        ::lstat(path.c_str(), &now) == 0 && now.st_ino == st.st_ino &&
                        now.st_dev == st.st_dev;
    std::string bytes;
    if (!usable || !ReadWhole(fd.get(), static_cast<std::size_t>(st.st_size), &bytes)) {
      continue;
    }
    if (!lockIt) {
      ::flock(fd.get(), LOCK_UN);
    }
    // Moves only from the release on, so that the ring owns the descriptor
    // before anything else can fail.
    LinuxLeftRing ring(fd.Release(), std::move(path), std::move(name), std::move(bytes));
    visit(ring);
  }
}

// Keeps the library loaded for the rest of the process: a dlclose() must
// not unmap the code that a writer thread runs. Linked into a program, the
// lookup finds no library to pin, and the program is never unloaded anyway.
void PinLibrary() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&RunBody), &info) != 0 &&
      info.dli_fname != nullptr) {
    (void)::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

bool StartWriterThread(void (*body)(int), int index) {
  static const bool forkWatched = ::pthread_atfork(nullptr, nullptr, MarkForked) == 0;
  static const bool pinned = (PinLibrary(), true);
  (void)pinned;
  if (!forkWatched || index < 0 || index >= kMaxWriterThreads) {
    return false;
  }
  g_starts[index].body = body;
  g_starts[index].index = index;
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) {
    return false;
  }
  ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const bool started =
      ::pthread_create(&thread, &attributes, RunBody, &g_starts[index]) == 0;
  ::pthread_attr_destroy(&attributes);
  return started;
}

void SetProcessEndDrain(void (* /*drain*/)()) {}

bool ForkedFromWriter() { return g_forked.load(std::memory_order_relaxed); }

void SignalWriter(int index) {
  ::pthread_mutex_lock(&g_wakeLock);
  g_signalled[index] = true;
  ::pthread_cond_broadcast(&g_wake);
  ::pthread_mutex_unlock(&g_wakeLock);
}

void WaitForWriterSignal(int index, unsigned milliseconds) {
  timespec until{};
  ::clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += static_cast<time_t>(milliseconds / 1000);
  until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000L;
  }
  ::pthread_mutex_lock(&g_wakeLock);
  while (!g_signalled[index]) {
    if (::pthread_cond_timedwait(&g_wake, &g_wakeLock, &until) != 0) {
      break;
    }
  }
  g_signalled[index] = false;
  ::pthread_mutex_unlock(&g_wakeLock);
}

}  // namespace moxtrace::platform
