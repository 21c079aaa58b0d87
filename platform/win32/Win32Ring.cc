// The rings of queued modules on Windows: files in the user's local
// temporary folder, marked temporary (the system keeps them in its cache,
// and writes them out only when short of memory), mapped, and locked on a
// byte past their end while their owner lives. The writer thread holds a
// reference on the DLL.
#include <windows.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/Mutex.h"
#include "platform/Platform.h"
#include "platform/RingFile.h"
#include "platform/win32/ProcessEnd.h"
#include "platform/win32/UserIdentity.h"
#include "platform/win32/WidePath.h"

namespace moxtrace::platform {
namespace {

// The byte an owner locks for as long as it lives, far past any ring's end,
// so that a reader's ReadFile never meets the lock.
constexpr DWORD kOwnerLockHigh = 0x7FFFFFFFu;
constexpr DWORD kOwnerLockLow = 0xFFFFFFFFu;

constexpr std::size_t kPageSize = 4096;

std::string Because(const char* step, DWORD error) {
  return std::string(step) + ": error " + std::to_string(error);
}

OVERLAPPED OwnerLockByte() {
  OVERLAPPED at{};
  at.Offset = kOwnerLockLow;
  at.OffsetHigh = kOwnerLockHigh;
  return at;
}

bool TryLockOwner(HANDLE file) {
  OVERLAPPED at = OwnerLockByte();
  return ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &at) != FALSE;
}

void UnlockOwner(HANDLE file) {
  OVERLAPPED at = OwnerLockByte();
  ::UnlockFileEx(file, 0, 1, 0, &at);
}

// A folder of the user's own: a directory (not a link or junction to
// somewhere else) that the user owns.
bool IsPrivateFolder(const std::wstring& path, const UserIdentity& identity) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return false;
  }
  HANDLE folder = ::CreateFileW(
      path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
      nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool owned = OwnedBy(folder, identity);
  ::CloseHandle(folder);
  return owned;
}

// The folder, made when missing with an entry for the user alone; empty
// with the reason when it is not (or cannot be made) the user's own.
std::wstring MakeRingFolder(std::string* why) {
  UserIdentity identity;
  const std::string folder = CurrentUser(&identity) ? RingFolder() : std::string();
  const std::wstring wide = folder.empty() ? std::wstring() : SystemPath(folder);
  if (wide.empty()) {
    *why = "no temporary folder";
    return {};
  }
  std::vector<unsigned char> descriptor = OnlyUserDescriptor(identity);
  SECURITY_ATTRIBUTES security{};
  security.nLength = sizeof security;
  security.lpSecurityDescriptor = descriptor.data();
  if (!::CreateDirectoryW(wide.c_str(), &security) &&
      ::GetLastError() != ERROR_ALREADY_EXISTS) {
    *why = Because("ring folder", ::GetLastError());
    return {};
  }
  if (!IsPrivateFolder(wide, identity)) {
    *why = "ring folder is not the user's own";
    return {};
  }
  return wide;
}

bool SetFileSize(HANDLE file, std::size_t size) {
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  // The allocation is asked for first, so that the whole size is had at
  // once where the file system can say so; the end of file decides.
  (void)::SetFileInformationByHandle(file, FileAllocationInfo, &allocation,
                                     sizeof allocation);
  return ::SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) != FALSE;
}

bool MarkForDeletion(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != FALSE;
}

class Win32RingFile final : public RingFile {
 public:
  Win32RingFile(HANDLE file, HANDLE mapping, std::uint8_t* data, std::size_t size,
                std::wstring path)
      : file_(file),
        mapping_(mapping),
        data_(data),
        size_(size),
        path_(std::move(path)) {}
  // A mapped file cannot be deleted: the view goes first. The file is
  // deleted by its name (Wine deletes a file renamed since its open under
  // its old name when asked through the handle).
  ~Win32RingFile() override {
    if (private_) {
      ::VirtualFree(data_, 0, MEM_RELEASE);
    } else {
      ::UnmapViewOfFile(data_);
    }
    if (mapping_ != nullptr) {
      ::CloseHandle(mapping_);
    }
    if (removed_ && !private_) {
      (void)::DeleteFileW(path_.c_str());
    }
    ::CloseHandle(file_);  // lets the lock go (and the file, once removed)
  }
  Win32RingFile(const Win32RingFile&) = delete;
  Win32RingFile& operator=(const Win32RingFile&) = delete;
  std::uint8_t* Data() override { return data_; }
  std::size_t Size() const override { return size_; }
  // The file goes with this object; at the process's end, which frees no
  // object, at once.
  void Remove() override {
    if (removed_) {
      return;
    }
    removed_ = true;
    if (ProcessEnding() && TakeViewPrivate()) {
      (void)::DeleteFileW(path_.c_str());  // gone as the system closes the handle
    }
  }

 private:
  // Puts private memory with the same bytes in place of the view, at the
  // same address, so that the ring stays usable without its file. Only
  // while no other thread is left to use the view meanwhile.
  bool TakeViewPrivate() {
    void* copy = ::VirtualAlloc(nullptr, size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (copy == nullptr) {
      return false;
    }
    std::memcpy(copy, data_, size_);
    bool moved = false;
    if (::UnmapViewOfFile(data_)) {
      moved =
          ::VirtualAlloc(data_, size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE) == data_;
      if (!moved) {
        // The view back where it was, as it was.
        (void)::MapViewOfFileEx(mapping_, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size_,
                                data_);
      }
    }
    if (moved) {
      std::memcpy(data_, copy, size_);
      ::CloseHandle(mapping_);
      mapping_ = nullptr;
      private_ = true;
    }
    ::VirtualFree(copy, 0, MEM_RELEASE);
    return moved;
  }

  HANDLE file_;
  HANDLE mapping_;
  std::uint8_t* data_;
  std::size_t size_;
  std::wstring path_;
  bool removed_ = false;
  bool private_ = false;  // the view replaced by private memory
};

class Win32LeftRing final : public LeftRing {
 public:
  Win32LeftRing(HANDLE file, std::string name, std::string bytes)
      : file_(file), name_(std::move(name)), bytes_(std::move(bytes)) {}
  ~Win32LeftRing() override { ::CloseHandle(file_); }
  Win32LeftRing(const Win32LeftRing&) = delete;
  Win32LeftRing& operator=(const Win32LeftRing&) = delete;
  const std::string& Bytes() const override { return bytes_; }
  const std::string& Name() const override { return name_; }
  bool WriteAt(std::uint64_t offset, const void* data, std::size_t n) override {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    return ::WriteFile(file_, data, static_cast<DWORD>(n), &written, &at) != FALSE &&
           written == n;
  }
  // The file goes once this handle closes, with the lock still held here.
  // Its magic is cleared first: a recovery that opened it before, and has
  // the lock after this one, finds no ring in it.
  void Remove() override {
    const char zeros[8] = {};
    (void)WriteAt(0, zeros, sizeof zeros);
    (void)MarkForDeletion(file_);
  }

 private:
  HANDLE file_;
  std::string name_;
  std::string bytes_;
};

bool ReadWhole(HANDLE file, std::size_t size, std::string* bytes) {
  bytes->assign(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(got);
    DWORD n = 0;
    if (!::ReadFile(file, bytes->data() + got, static_cast<DWORD>(size - got), &n, &at) ||
        n == 0) {
      bytes->resize(got);
      return false;
    }
    got += n;
  }
  return true;
}

// The owner's pid after the prefix; 0 when the name has none.
DWORD OwnerOf(const std::string& name, std::size_t prefixLength) {
  DWORD pid = 0;
  for (std::size_t at = prefixLength;
       at < name.size() && name[at] >= '0' && name[at] <= '9' && pid < 100000000; ++at) {
    pid = pid * 10 + static_cast<DWORD>(name[at] - '0');
  }
  return pid;
}

// Whether the process `pid` has ended (or never was).
bool ProcessGone(DWORD pid) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) {
    return ::GetLastError() == ERROR_INVALID_PARAMETER;
  }
  const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return ended;
}

// The ring's lock, had when its owner is gone: at once, or within a few
// milliseconds when the owner has ended and the system has not let its
// handles go yet.
bool LockLeftRing(HANDLE file, DWORD owner) {
  constexpr int kRounds = 50;
  for (int round = 0;; ++round) {
    if (TryLockOwner(file)) {
      return true;
    }
    if (round == kRounds || owner == 0 || !ProcessGone(owner)) {
      return false;
    }
    PauseBriefly();
  }
}

struct WriterStart {
  void (*body)(int) = nullptr;
  int index = 0;
  HMODULE library = nullptr;
};
WriterStart g_starts[kMaxWriterThreads];

// One auto-reset event per writer: a signal stays until a wait takes it.
// Made by the first start of its writer, kept until the DLL is unloaded
// (CloseWriterWakes).
HANDLE volatile g_wakes[kMaxWriterThreads] = {};

HANDLE WakeEvent(int index) {
  if (g_wakes[index] == nullptr) {
    HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (event == nullptr) {
      return nullptr;
    }
    ::InterlockedExchangePointer(const_cast<PVOID volatile*>(&g_wakes[index]), event);
  }
  return g_wakes[index];
}

// What the DLL's detach at the process's end calls (SetProcessEndDrain).
void* volatile g_processEndDrain = nullptr;

// The writer thread's reference on the DLL goes as the thread ends, in
// one call that does not return into the code it may unload: a host's
// FreeLibrary never leaves the thread running in unloaded code.
DWORD WINAPI RunBody(LPVOID parameter) {
  const WriterStart start = *static_cast<const WriterStart*>(parameter);
  start.body(start.index);
  ::FreeLibraryAndExitThread(start.library, 0);
}

}  // namespace

std::string RingFolder() {
  UserIdentity identity;
  wchar_t temp[MAX_PATH + 2] = {};
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
  if (!CurrentUser(&identity) || n == 0 || n > MAX_PATH + 1) {
    return {};
  }
  std::string folder = Utf8FromWide(temp, n);
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') {
    folder += '\\';
  }
  return folder + "MoxTrace-" + identity.userText;
}

std::uint32_t ProcessId() { return static_cast<std::uint32_t>(::GetCurrentProcessId()); }

std::unique_ptr<RingFile> CreateRingFile(const std::string& name, std::size_t size,
                                         const void* header, std::size_t headerSize,
                                         std::string* why) {
  const std::wstring folder = MakeRingFolder(why);
  if (folder.empty()) {
    return nullptr;
  }
  if (headerSize > size) {
    *why = "ring smaller than its header";
    return nullptr;
  }
  // Made under a name that no recovery looks at, and given its final name
  // only once it is locked, reserved, touched and has its header.
  const std::wstring path = folder + L"\\" + WideFromUtf8(name);
  const std::wstring making =
      folder + L"\\" + WideFromUtf8(std::string(kRingMakingPrefix) + name);
  HANDLE file = ::CreateFileW(making.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *why = Because("ring file", ::GetLastError());
    return nullptr;
  }
  HANDLE mapping = nullptr;
  void* view = nullptr;
  auto fail = [&](const char* step) -> std::unique_ptr<RingFile> {
    *why = Because(step, ::GetLastError());
    if (view != nullptr) {
      ::UnmapViewOfFile(view);
    }
    if (mapping != nullptr) {
      ::CloseHandle(mapping);
    }
    (void)MarkForDeletion(file);
    ::CloseHandle(file);
    return nullptr;
  };
  if (!TryLockOwner(file)) {
    return fail("ring lock");
  }
  // The space is had now, so that a full disk shows here and not at a
  // write through the mapping.
  if (!SetFileSize(file, size)) {
    return fail("ring space");
  }
  mapping = ::CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
  if (mapping == nullptr) {
    return fail("ring mapping");
  }
  view = ::MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size);
  if (view == nullptr) {
    return fail("ring mapping");
  }
  auto* data = static_cast<std::uint8_t*>(view);
  // Every page touched once here, not first by a caller's record.
  for (std::size_t at = 0; at < size; at += kPageSize) {
    static_cast<volatile std::uint8_t*>(data)[at] = 0;
  }
  std::memcpy(data, header, headerSize);
  if (!::MoveFileExW(making.c_str(), path.c_str(), 0)) {
    return fail("ring name");
  }
  return std::make_unique<Win32RingFile>(file, mapping, data, size, path);
}

void ForEachLeftRing(const std::string& prefix, std::size_t maxSize, bool lockIt,
                     const std::function<void(LeftRing&)>& visit) {
  UserIdentity identity;
  const std::string folderName = CurrentUser(&identity) ? RingFolder() : std::string();
  const std::wstring folder =
      folderName.empty() ? std::wstring() : SystemPath(folderName);
  if (folder.empty() || !IsPrivateFolder(folder, identity)) {
    return;
  }
  const std::wstring pattern = folder + L"\\" + WideFromUtf8(prefix) + L"*";
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return;
  }
  do {
    const std::string name = Utf8FromWide(found.cFileName, std::wcslen(found.cFileName));
    if (name.compare(0, prefix.size(), prefix) != 0) {
      continue;  // the system's match also takes short names
    }
    const std::wstring path = folder + L"\\" + found.cFileName;
    HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_READ | (lockIt ? GENERIC_WRITE | DELETE : 0),
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      continue;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool plain = ::GetFileInformationByHandle(file, &info) != FALSE &&
                       (info.dwFileAttributes &
                        (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                         FILE_ATTRIBUTE_DEVICE)) == 0;
    const std::uint64_t size =
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // The owner holds the lock while it lives; a recovery before this one
    // clears the magic while it holds the lock, then removes the file.
    std::string bytes;
    if (!plain || size > maxSize || !LockLeftRing(file, OwnerOf(name, prefix.size())) ||
        !ReadWhole(file, static_cast<std::size_t>(size), &bytes)) {
      ::CloseHandle(file);
      continue;
    }
    if (!lockIt) {
      UnlockOwner(file);
    }
    Win32LeftRing ring(file, name, std::move(bytes));
    visit(ring);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

bool StartWriterThread(void (*body)(int), int index) {
  // At the process's end no new thread would ever run.
  if (index < 0 || index >= kMaxWriterThreads || ProcessEnding()) {
    return false;
  }
  if (WakeEvent(index) == nullptr) {
    return false;
  }
  // The reference is had before the thread exists: a FreeLibrary of the
  // host's right after this open cannot unload the code it is to run.
  HMODULE library = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&RunBody), &library)) {
    return false;
  }
  // Only this start writes the slot: the thread of this index before it
  // has copied it and ended its loop.
  g_starts[index].body = body;
  g_starts[index].index = index;
  g_starts[index].library = library;
  HANDLE thread = ::CreateThread(nullptr, 0, RunBody, &g_starts[index], 0, nullptr);
  if (thread == nullptr) {
    ::FreeLibrary(library);
    return false;
  }
  ::CloseHandle(thread);
  return true;
}

void SetProcessEndDrain(void (*drain)()) {
  ::InterlockedExchangePointer(&g_processEndDrain, reinterpret_cast<void*>(drain));
}

void DrainQueuesAtProcessEnd() noexcept {
  const auto drain = reinterpret_cast<void (*)()>(g_processEndDrain);
  if (drain != nullptr) {
    drain();
  }
}

void CloseWriterWakes() noexcept {
  for (HANDLE volatile& wake : g_wakes) {
    if (wake != nullptr) {
      ::CloseHandle(wake);
      wake = nullptr;
    }
  }
}

bool ForkedFromWriter() { return false; }

void SignalWriter(int index) {
  HANDLE event = g_wakes[index];
  if (event != nullptr) {
    ::SetEvent(event);
  }
}

void WaitForWriterSignal(int index, unsigned milliseconds) {
  HANDLE event = g_wakes[index];
  if (event != nullptr) {
    ::WaitForSingleObject(event, milliseconds);
  }
}

}  // namespace moxtrace::platform
