// The Win32 implementation of the platform services: the real kernel
// functions for the executable's path, the profile, the clocks, directories
// and the log files (with their locks). Every path goes to the wide
// functions (platform/win32/WidePath.h).
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "platform/BoundedLock.h"
#include "platform/FileShare.h"
#include "platform/ParsedProfileFile.h"
#include "platform/Platform.h"
#include "platform/ProfileParser.h"
#include "platform/SystemClock.h"
#include "platform/WriteAll.h"
#include "platform/win32/WidePath.h"

namespace moxtrace::platform {
namespace {

// Two bytes far beyond any log's end, which no data ever reaches: one that
// every stream of a file locks shared while the file is open (and a repair
// exclusive), one that each record is written under.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFFu;
constexpr DWORD kOpenLockOffset = 0xFFFFFFFEu;
constexpr DWORD kRecordLockOffset = 0xFFFFFFFFu;
// And the one byte that a stream rotating the file holds exclusively.
constexpr DWORD kRotationLockOffset = 0xFFFFFFFDu;
// The way to the record byte: a writer takes this byte, then the record
// byte, and lets this one go before it writes. The record byte's holder thus
// holds no queue byte, the next writer in line waits on the record byte
// alone, and the writer that has just written waits behind it for the queue
// byte: writers of the file take turns, where a writer polling a lock that
// another takes again at once could wait the whole bound. It costs two
// more lock calls a record: under Wine, where each is a call to its server,
// an uncontended record took 150 to 196 µs instead of 92 to 103.
constexpr DWORD kQueueLockOffset = 0xFFFFFFFCu;

OVERLAPPED LockByte(DWORD offset) {
  OVERLAPPED at{};
  at.Offset = offset;
  at.OffsetHigh = kLockOffsetHigh;
  return at;
}

WriteError ErrorOf(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return WriteError::kNoSpace;
    case ERROR_FILE_TOO_LARGE:
      return WriteError::kTooLarge;
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
      return WriteError::kIo;
    default:
      return WriteError::kOther;
  }
}

// Microseconds of the performance counter: GetTickCount moves in steps of
// 10 to 16 ms, too coarse for a bound of 20 ms.
std::uint64_t MonotonicUs() {
  LARGE_INTEGER now{};
  LARGE_INTEGER frequency{};
  ::QueryPerformanceCounter(&now);
  ::QueryPerformanceFrequency(&frequency);
  const auto ticks = static_cast<std::uint64_t>(now.QuadPart);
  const auto perSecond = static_cast<std::uint64_t>(frequency.QuadPart);
  return ticks / perSecond * 1000000u + ticks % perSecond * 1000000u / perSecond;
}

LockAttempt TryLockByte(HANDLE file, DWORD offset, DWORD flags) {
  OVERLAPPED at = LockByte(offset);
  if (::LockFileEx(file, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    return LockAttempt::kGranted;
  }
  return ::GetLastError() == ERROR_LOCK_VIOLATION ? LockAttempt::kBusy
                                                  : LockAttempt::kUnsupported;
}

// How long a Sleep(1) lasted when last measured, in microseconds: a whole
// timer period (up to 15.6 ms) unless the host asked for a finer one, and
// about a millisecond under Wine. A whole period until measured.
std::atomic<std::uint32_t> g_sleepUs{16'000};

// A record takes microseconds to write: yield first, then sleep while a
// sleep fits in what is left. Writers that only yield keep each other (and,
// under Wine, its one server) busy with attempts; sleeping, they let the
// holders finish (8 modules in each of 2 processes under Wine: 105 waits
// ran out in 640,000 records with yields only; 0 to 3 with sleeps and the
// queue byte).
void PauseBeforeRetry(int round, std::uint64_t leftUs) {
  const std::uint32_t sleepUs = g_sleepUs.load(std::memory_order_relaxed);
  if (round < 16 || leftUs < std::uint64_t{sleepUs} + 1000) {
    ::SwitchToThread();
    return;
  }
  const std::uint64_t start = MonotonicUs();
  ::Sleep(1);
  const std::uint64_t slept = MonotonicUs() - start;
  g_sleepUs.store(static_cast<std::uint32_t>(slept < 16'000 ? slept : 16'000),
                  std::memory_order_relaxed);
}

std::uint64_t FileSize(HANDLE file) {
  LARGE_INTEGER size{};
  return ::GetFileSizeEx(file, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

// Takes a lock on one byte, retrying while another handle holds it for as
// long as that lock's wait rule for the file and the call's budget allow.
// Only the record byte changes hands with every record, which the file's
// growth shows.
LockAttempt LockWithinBound(HANDLE file, DWORD offset, DWORD flags, FileShare& share,
                            LockWaits& rule, WaitBudget& budget) {
  const bool record = offset == kRecordLockOffset || offset == kQueueLockOffset;
  const std::uint64_t sizeBefore = record ? FileSize(file) : 0;
  return LockWithinRule(
      [&] { return TryLockByte(file, offset, flags); }, PauseBeforeRetry,
      [&] { return record && FileSize(file) != sizeBefore; }, share, rule, budget);
}

void Unlock(HANDLE file, DWORD offset) {
  OVERLAPPED at = LockByte(offset);
  ::UnlockFileEx(file, 0, 1, 0, &at);
}

// A log file opened for reading and appending data only, so that every
// WriteFile goes to the end of the file, as O_APPEND gives on POSIX. msvcrt's
// "ab" streams seek to the end and write as two separate steps, so that two
// streams on one file (two modules sharing a file name, on two threads)
// could overwrite each other's records. LockFileEx needs the read access.
//
// Windows places an append-only write at the end as one piece, but Wine
// finds the end and writes in two steps, and loses records that way. So each
// record is written under an exclusive lock on a byte far beyond any log's
// end, which every MoxTrace writer of the file, in any process, takes, and
// never without it: the wait for it is bounded, and a record whose lock is
// not had within the bound is not written (the caller counts it lost and
// says so). Only a handle that can take no lock at all writes without one.
//
// A file that may be appended to but not read is opened for appending only;
// such a stream takes no lock (LockFileEx needs read or write access) and
// never looks at the tail or mends it.
class Win32AppendFile final : public AppendFile {
 public:
  Win32AppendFile(HANDLE file, FileShareRef share, bool writeOnly, FileIdentity id,
                  WaitBudget& budget)
      : file_(file), share_(std::move(share)), lockable_(!writeOnly), id_(id) {
    if (lockable_) {
      NoteSharedLock(LockWithinBound(file_, kOpenLockOffset, 0, *share_,
                                     share_->openLockWaits, budget));
    }
  }
  ~Win32AppendFile() override { ::CloseHandle(file_); }
  Win32AppendFile(const Win32AppendFile&) = delete;
  Win32AppendFile& operator=(const Win32AppendFile&) = delete;

  WriteResult AppendWithin(const void* data, std::size_t n, WaitBudget& budget) override {
    // The streams of this process that share the file take turns; under the
    // exclusive lock this stream has the turn already.
    const MutexLock turn(exclusive_ ? nullptr : &share_->appends);
    // A turn refused (the process is ending, and a thread the system ended
    // holds it) writes nothing: that thread's record may be half written.
    if (!turn.held()) {
      return WriteResult{0, WriteError::kOther};
    }
    // A stream whose shared lock was refused at open tries again, without
    // waiting, until it has it.
    if (!shared_ && !exclusive_ && lockable_) {
      NoteSharedLock(TryLockByte(file_, kOpenLockOffset, 0));
    }
    // One WriteFile, unbuffered: the bytes are handed to the system before
    // this returns. A record is at most 1044 bytes, far below DWORD's range.
    const LockAttempt record =
        lockable_ ? LockRecordByte(budget) : LockAttempt::kUnsupported;
    if (record == LockAttempt::kBusy) {
      return WriteResult{0, WriteError::kLockNotHad};
    }
    const bool locked = record == LockAttempt::kGranted;
    const WriteResult result = WriteAll(
        static_cast<const char*>(data), n,
        [this](const char* bytes, std::size_t left) { return WriteOnce(bytes, left); });
    if (locked) {
      Unlock(file_, kRecordLockOffset);
    }
    return result;
  }

  // The turn first, so that no append of this process runs beside a tail
  // check. Windows converts no lock: the shared one is given up, the
  // exclusive one tried, and the shared one tried again at once when that
  // is refused (and before the next appends, should that fail too).
  bool TryLockExclusive() override {
    if (!lockable_) {
      return false;
    }
    if (share_->appends.Lock() == LockResult::kRefused) {
      return false;
    }
    if (shared_) {
      Unlock(file_, kOpenLockOffset);
      shared_ = false;
    }
    if (TryLockByte(file_, kOpenLockOffset, LOCKFILE_EXCLUSIVE_LOCK) ==
        LockAttempt::kGranted) {
      exclusive_ = true;
      return true;
    }
    NoteSharedLock(TryLockByte(file_, kOpenLockOffset, 0));
    share_->appends.Unlock();
    return false;
  }

  void ReleaseExclusive() override {
    if (!exclusive_) {
      return;
    }
    Unlock(file_, kOpenLockOffset);
    exclusive_ = false;
    NoteSharedLock(TryLockByte(file_, kOpenLockOffset, 0));
    share_->appends.Unlock();
  }

  bool Size(std::uint64_t* size) override {
    LARGE_INTEGER value{};
    if (!::GetFileSizeEx(file_, &value)) {
      return false;
    }
    *size = static_cast<std::uint64_t>(value.QuadPart);
    return true;
  }

  bool ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
    auto* at = static_cast<char*>(buffer);
    while (n > 0) {
      OVERLAPPED position{};
      position.Offset = static_cast<DWORD>(offset);
      position.OffsetHigh = static_cast<DWORD>(offset >> 32);
      DWORD got = 0;
      if (!::ReadFile(file_, at, static_cast<DWORD>(n), &got, &position) || got == 0) {
        return false;
      }
      at += got;
      n -= got;
      offset += got;
    }
    return true;
  }

  FileIdentity Identity() const override { return id_; }
  bool CanLock() const override { return lockable_; }

  // A write-only stream takes no part in the locks, and so never rotates.
  bool LockRotation(WaitBudget& budget) override {
    if (!rotating_ && lockable_) {
      rotating_ =
          LockWithinBound(file_, kRotationLockOffset, LOCKFILE_EXCLUSIVE_LOCK, *share_,
                          share_->rotationLockWaits, budget) == LockAttempt::kGranted;
    }
    return rotating_;
  }

  void ReleaseRotation() override {
    if (rotating_) {
      Unlock(file_, kRotationLockOffset);
      rotating_ = false;
    }
  }

 private:
  // One WriteFile.
  WriteResult WriteOnce(const char* data, std::size_t n) const {
    DWORD written = 0;
    if (!::WriteFile(file_, data, static_cast<DWORD>(n), &written, nullptr)) {
      return WriteResult{written, ErrorOf(::GetLastError())};
    }
    return WriteResult{written, WriteError::kNone};
  }

  // The record byte, by way of the queue byte; both waits follow the record
  // lock's rule and take from `budget`.
  LockAttempt LockRecordByte(WaitBudget& budget) {
    const LockAttempt queue =
        LockWithinBound(file_, kQueueLockOffset, LOCKFILE_EXCLUSIVE_LOCK, *share_,
                        share_->recordLockWaits, budget);
    if (queue != LockAttempt::kGranted) {
      return queue;
    }
    const LockAttempt record =
        LockWithinBound(file_, kRecordLockOffset, LOCKFILE_EXCLUSIVE_LOCK, *share_,
                        share_->recordLockWaits, budget);
    Unlock(file_, kQueueLockOffset);
    return record;
  }

  // After an attempt at the shared lock: held, in the way of another
  // handle's (tried again later), or refused for good.
  void NoteSharedLock(LockAttempt attempt) {
    shared_ = attempt == LockAttempt::kGranted;
    lockable_ = attempt != LockAttempt::kUnsupported;
  }

  HANDLE file_;
  FileShareRef share_;
  bool lockable_;           // the file can be locked through this handle
  bool shared_ = false;     // holds the open byte shared
  bool exclusive_ = false;  // holds the open byte exclusively, and the turn
  bool rotating_ = false;   // holds the rotation byte
  FileIdentity id_;
};

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileIdentity{
      info.dwVolumeSerialNumber,
      static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

// True for a file on disk that is no directory: a device (NUL, CON, a
// pipe) or a directory at the path is refused.
bool IsRegularFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileType(file) == FILE_TYPE_DISK &&
         ::GetFileInformationByHandle(file, &info) &&
         (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) ==
             0;
}

// Section and key names are ASCII: each byte is one UTF-16 unit.
std::wstring WideName(const char* name) {
  return std::wstring(name, name + std::strlen(name));
}

// A configuration file without a byte order mark: the wide private-profile
// functions read it, in the system's code page as the A functions do, and
// hand out Unicode, which goes on as UTF-8.
class Win32ProfileFile final : public ProfileFile {
 public:
  explicit Win32ProfileFile(std::wstring path) : path_(std::move(path)) {}

  std::string String(const char* section, const char* key) const override {
    // The result counts the characters copied; the zero after them is surer.
    wchar_t buffer[kMaxProfileValue + 1] = {};
    ::GetPrivateProfileStringW(WideName(section).c_str(), WideName(key).c_str(), L"",
                               buffer, kMaxProfileValue + 1, path_.c_str());
    return Utf8FromWide(buffer, ::wcsnlen(buffer, kMaxProfileValue));
  }

  std::string Path(const char* section, const char* key) const override {
    // Three characters beyond the longest path: a value longer than that
    // comes out cut (a quoted one that ends at the buffer's end loses a
    // character more), and is refused.
    constexpr std::size_t kBufferChars = kMaxPath + 3;
    std::wstring buffer(kBufferChars, L'\0');
    ::GetPrivateProfileStringW(WideName(section).c_str(), WideName(key).c_str(), L"",
                               buffer.data(), kBufferChars, path_.c_str());
    const std::size_t n = ::wcsnlen(buffer.data(), kBufferChars);
    std::string value = n > kMaxPath ? std::string() : Utf8FromWide(buffer.data(), n);
    return value.size() > kMaxPath ? std::string() : value;
  }

  int Int(const char* section, const char* key, int fallback) const override {
    return static_cast<int>(::GetPrivateProfileIntW(
        WideName(section).c_str(), WideName(key).c_str(), fallback, path_.c_str()));
  }

 private:
  std::wstring path_;
};

// Reads up to n bytes from the start of the file; false on an error.
bool ReadStart(HANDLE file, char* buffer, DWORD n, DWORD* got) {
  OVERLAPPED start{};
  *got = 0;
  return ::ReadFile(file, buffer, n, got, &start) != 0 ||
         ::GetLastError() == ERROR_HANDLE_EOF;
}

// Closes a handle on every way out.
class HandleCloser {
 public:
  explicit HandleCloser(HANDLE handle) : handle_(handle) {}
  ~HandleCloser() { ::CloseHandle(handle_); }
  HandleCloser(const HandleCloser&) = delete;
  HandleCloser& operator=(const HandleCloser&) = delete;

 private:
  HANDLE handle_;
};

}  // namespace

char PathSeparator() { return '\\'; }

std::string ExecutablePath() {
  // One unit more than the longest path: a result that fills the buffer
  // means the path was cut, and a cut path would name another directory.
  std::wstring buffer(kMaxExecutablePath + 1, L'\0');
  const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), kMaxExecutablePath + 1);
  if (n == 0 || n > kMaxExecutablePath) {
    return {};
  }
  std::string path = Utf8FromWide(buffer.data(), n);
  return path.size() > kMaxExecutablePath ? std::string() : path;
}

std::unique_ptr<ProfileFile> OpenProfileFile(const std::string& path) {
  const std::wstring systemPath = SystemPath(path);
  if (systemPath.empty()) {
    return nullptr;
  }
  // The attributes come without opening the file, so that nothing at the
  // path is opened before its type and size are known.
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  if (!::GetFileAttributesExW(systemPath.c_str(), GetFileExInfoStandard, &attributes) ||
      (attributes.dwFileAttributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0 ||
      attributes.nFileSizeHigh != 0 || attributes.nFileSizeLow > kMaxProfileFileSize) {
    return nullptr;
  }
  HANDLE file = ::CreateFileW(systemPath.c_str(), FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  const HandleCloser closer(file);
  // Nothing is read from a handle that is no file on disk.
  if (!IsRegularFile(file)) {
    return nullptr;
  }
  // A byte order mark makes it a Unicode file, which the library's own
  // parser reads (the system's functions take no UTF-8). Its bytes are read
  // now, one byte more than its size, so that a file that grew meanwhile is
  // refused. Without a mark the file is left to the system's functions.
  char mark[3] = {};
  DWORD got = 0;
  if (!ReadStart(file, mark, sizeof mark, &got) ||
      !HasByteOrderMark(std::string_view(mark, got))) {
    return std::make_unique<Win32ProfileFile>(systemPath);
  }
  const DWORD size = attributes.nFileSizeLow;
  std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
  if (!ReadStart(file, bytes.data(), size + 1, &got) || got > size) {
    return nullptr;
  }
  bytes.resize(got);
  return std::make_unique<ParsedProfileFile>(std::move(bytes));
}

void MakeDirectory(const std::string& path) {
  const std::wstring systemPath = SystemPath(path);
  if (!systemPath.empty()) {
    ::CreateDirectoryW(systemPath.c_str(), nullptr);
  }
}

LocalTime SystemLocalTime() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return LocalTime{now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

uint32_t SystemTickCount() { return ::GetTickCount(); }

std::unique_ptr<AppendFile> OpenAppendFile(const std::string& path, AppendOpen open,
                                           WaitBudget* budget) {
  // Shared for reading and writing like a C runtime stream, so that readers
  // and a second module on the same file are let in, and for deletion, so
  // that the file can be renamed away when it is rotated while open. The handle is not
  // inherited by child processes (no SECURITY_ATTRIBUTES). A file that may
  // be appended to but not read is appended to all the same, as a C runtime
  // stream opened with "ab" would be.
  constexpr DWORD kShares = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const std::wstring systemPath = SystemPath(path);
  if (systemPath.empty()) {
    return nullptr;
  }
  bool writeOnly = false;
  const DWORD disposition = open == AppendOpen::kCreate ? OPEN_ALWAYS : OPEN_EXISTING;
  HANDLE file =
      ::CreateFileW(systemPath.c_str(), FILE_READ_DATA | FILE_APPEND_DATA, kShares,
                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
    file = ::CreateFileW(systemPath.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                         kShares, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    writeOnly = true;
  }
  if (file == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  FileShareRef share;
  FileIdentity id;
  if (IsRegularFile(file) && ::GetFileInformationByHandle(file, &info)) {
    id = IdentityOf(info);
    share = FileShareRef::Acquire(id);
  }
  WaitBudget ownBudget;
  auto* stream = share ? new (std::nothrow)
                             Win32AppendFile(file, std::move(share), writeOnly, id,
                                             budget != nullptr ? *budget : ownBudget)
                       : nullptr;
  if (stream == nullptr) {
    ::CloseHandle(file);
  }
  return std::unique_ptr<AppendFile>(stream);
}

void PauseBriefly() { ::Sleep(1); }

std::uint64_t MonotonicMicroseconds() { return MonotonicUs(); }

bool PathIdentity(const std::string& path, FileIdentity* id) {
  // No access asked, every share granted: this handle stands in the way of
  // no rename and no other open.
  const std::wstring systemPath = SystemPath(path);
  if (systemPath.empty()) {
    return false;
  }
  HANDLE file = ::CreateFileW(systemPath.c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(file, &info) != 0;
  ::CloseHandle(file);
  if (known) {
    *id = IdentityOf(info);
  }
  return known;
}

bool PathExists(const std::string& path) {
  const std::wstring systemPath = SystemPath(path);
  return !systemPath.empty() &&
         ::GetFileAttributesW(systemPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool PathTooLong(const std::string& path) {
  const std::wstring systemPath = SystemPath(path);
  return systemPath.empty() ||
         systemPath.size() - (systemPath.find_last_of(L"\\/") + 1) > kMaxNameLength;
}

namespace {

// What the last error of a failed MoveFileEx from `from` to `to` (in the
// system's form) means.
RenameResult RenameResultOfLastError(const std::string& from, const std::wstring& to) {
  switch (::GetLastError()) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return RenameResult::kInTheWay;
    case ERROR_FILE_NOT_FOUND:
      return RenameResult::kMissing;
    case ERROR_PATH_NOT_FOUND:
      return PathExists(from) ? RenameResult::kInTheWay : RenameResult::kMissing;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_DISK_FULL:
      return RenameResult::kBusy;
    case ERROR_ACCESS_DENIED: {
      // Also what an open handle without share-delete on the target gives,
      // which goes away; a directory at the target does not.
      const DWORD attributes = ::GetFileAttributesW(to.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return RenameResult::kInTheWay;
      }
      return RenameResult::kBusy;
    }
    case ERROR_WRITE_PROTECT:
      return RenameResult::kNoAccess;
    case ERROR_FILENAME_EXCED_RANGE:
      return RenameResult::kTooLong;
    default:
      return RenameResult::kFailed;
  }
}

// MoveFileExW with `flags`, through the paths' system form.
RenameResult Move(const std::string& from, const std::string& to, DWORD flags) {
  // A name longer than file systems take (Wine then answers "file not
  // found", which would be retried for ever) is refused here.
  if (PathTooLong(to)) {
    return RenameResult::kTooLong;
  }
  const std::wstring systemFrom = SystemPath(from);
  const std::wstring systemTo = SystemPath(to);
  if (systemFrom.empty() || systemTo.empty()) {
    return RenameResult::kTooLong;
  }
  if (::MoveFileExW(systemFrom.c_str(), systemTo.c_str(), flags)) {
    return RenameResult::kDone;
  }
  return RenameResultOfLastError(from, systemTo);
}

}  // namespace

RenameResult RenameReplacing(const std::string& from, const std::string& to) {
  return Move(from, to, MOVEFILE_REPLACE_EXISTING);
}

RenameResult RenameNoReplace(const std::string& from, const std::string& to) {
  return Move(from, to, 0);
}

bool RemoveFile(const std::string& path) {
  const std::wstring systemPath = SystemPath(path);
  return !systemPath.empty() && ::DeleteFileW(systemPath.c_str()) != 0;
}

}  // namespace moxtrace::platform
