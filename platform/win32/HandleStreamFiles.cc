// The reader's stream reads on Windows: the C runtime's descriptors over
// file handles, positional reads by ReadFile at an offset, files opened to
// share reading, writing and deletion.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cwchar>
#include <string>

#include "platform/StreamFiles.h"
#include "platform/win32/WidePath.h"

namespace moxtrace::platform {
namespace {

HANDLE HandleOf(std::FILE* file) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
}

// A binary read stream that owns the handle from here on: closing the
// stream closes it, and a failure on the way closes it too.
std::FILE* ReadStreamOver(HANDLE handle) {
  const int fd =
      ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = ::_fdopen(fd, "rb");
  if (file == nullptr) {
    ::_close(fd);
  }
  return file;
}

}  // namespace

// FILE_SHARE_DELETE lets the library rename the file (rotate it) while the
// reader holds it open, as a POSIX file always may be. The path is UTF-8,
// opened through the wide call whatever the code page.
std::FILE* OpenSharedForReading(const std::string& path) {
  const std::wstring wide = SystemPath(path);
  if (wide.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  const HANDLE handle = ::CreateFileW(
      wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = ::GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
    return nullptr;
  }
  return ReadStreamOver(handle);
}

std::FILE* CreateForWriting(const std::string& path) {
  const std::wstring wide = SystemPath(path);
  if (wide.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  return ::_wfopen(wide.c_str(), L"wb");
}

// CREATE_NEW fails on any file or link already under the name, so the
// copy is always a new file of this user's, in their own temporary folder;
// FILE_FLAG_DELETE_ON_CLOSE removes it when the last handle closes, also
// when the process is killed.
std::FILE* OpenPrivateCopy(const std::string& bytes) {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) {
    errno = ENOENT;
    return nullptr;
  }
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    LARGE_INTEGER now{};
    (void)::QueryPerformanceCounter(&now);
    wchar_t name[64];
    (void)::_snwprintf(name, 64, L"moxlog-%lx-%llx-%x.tmp", ::GetCurrentProcessId(),
                       static_cast<unsigned long long>(now.QuadPart),
                       static_cast<unsigned>(attempt));
    const std::wstring path = std::wstring(folder) + name;
    handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                           nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
      break;
    }
  }
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EACCES;
    return nullptr;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t left = bytes.size() - done;
    const DWORD step =
        static_cast<DWORD>(left < (DWORD{1} << 30) ? left : DWORD{1} << 30);
    DWORD wrote = 0;
    if (::WriteFile(handle, bytes.data() + done, step, &wrote, nullptr) == 0 ||
        wrote == 0) {
      ::CloseHandle(handle);
      errno = ENOSPC;
      return nullptr;
    }
    done += wrote;
  }
  LARGE_INTEGER start{};
  if (::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) == 0) {
    ::CloseHandle(handle);
    errno = EIO;
    return nullptr;
  }
  return ReadStreamOver(handle);
}

bool CanReadAt(std::FILE* file) {
  return ::GetFileType(HandleOf(file)) == FILE_TYPE_DISK &&
         ::_lseeki64(::_fileno(file), 0, SEEK_CUR) == 0;
}

uint64_t FileSize(std::FILE* file) {
  LARGE_INTEGER size{};
  return ::GetFileSizeEx(HandleOf(file), &size) != 0 && size.QuadPart > 0
             ? static_cast<uint64_t>(size.QuadPart)
             : 0;
}

// ReadFile at an offset moves a synchronous handle's file pointer; the
// reader never reads such a file through its stream without a SeekTo first.
long long ReadAt(std::FILE* file, uint64_t offset, void* buffer, std::size_t n) {
  const HANDLE handle = HandleOf(file);
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>((offset + done) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    const std::size_t left = n - done;
    const DWORD want = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD got = 0;
    if (::ReadFile(handle, bytes + done, want, &got, &at) == 0) {
      if (::GetLastError() == ERROR_HANDLE_EOF) {
        break;
      }
      errno = EIO;
      return -1;
    }
    if (got == 0) {
      break;
    }
    done += got;
  }
  return static_cast<long long>(done);
}

long long ReadSome(std::FILE* file, void* buffer, std::size_t n) {
  const unsigned want = n > 0x40000000u ? 0x40000000u : static_cast<unsigned>(n);
  return ::_read(::_fileno(file), buffer, want);
}

bool SeekTo(std::FILE* file, uint64_t offset) {
  return ::_fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
}

void WriteAround(std::FILE* out, const char* data, std::size_t n) {
  (void)std::fwrite(data, 1, n, out);
}

}  // namespace moxtrace::platform
