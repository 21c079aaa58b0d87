// File state on Windows: the volume serial number and file index of
// GetFileInformationByHandle name a file whatever its path.
#include <io.h>
#include <windows.h>

#include "platform/FileState.h"
#include "platform/win32/WidePath.h"

namespace moxtrace::platform {
namespace {

std::optional<FileState> FromHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle, &info) == 0) {
    return std::nullopt;
  }
  FileState state;
  state.identity.volume = info.dwVolumeSerialNumber;
  state.identity.index =
      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  state.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return state;
}

}  // namespace

std::optional<FileState> PathState(const std::string& path) {
  // No access asked for, every sharing allowed: looking never stops a
  // writer or a rename.
  const std::wstring wide = SystemPath(path);
  if (wide.empty()) {
    return std::nullopt;
  }
  const HANDLE handle = ::CreateFileW(
      wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  std::optional<FileState> state = FromHandle(handle);
  ::CloseHandle(handle);
  return state;
}

std::optional<FileState> OpenFileState(std::FILE* file) {
  return FromHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file))));
}

}  // namespace moxtrace::platform
