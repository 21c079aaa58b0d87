// Queued modules on Windows: no ring is made yet, so a module configured
// for a queue writes synchronously, and its open says why in a note.
#include <windows.h>

#include <string>

#include "platform/RingFile.h"

namespace moxtrace::platform {

std::string RingFolder() { return {}; }

std::uint32_t ProcessId() { return static_cast<std::uint32_t>(::GetCurrentProcessId()); }

std::unique_ptr<RingFile> CreateRingFile(const std::string& /*name*/,
                                         std::size_t /*size*/, const void* /*header*/,
                                         std::size_t /*headerSize*/, std::string* why) {
  *why = "not built for this platform";
  return nullptr;
}

void ForEachLeftRing(const std::string& /*prefix*/, std::size_t /*maxSize*/,
                     bool /*lockIt*/, const std::function<void(LeftRing&)>& /*visit*/) {}

bool StartWriterThread(void (* /*body*/)(int), int /*index*/) { return false; }

bool ForkedFromWriter() { return false; }

void SignalWriter(int /*index*/) {}

void WaitForWriterSignal(int /*index*/, unsigned /*milliseconds*/) {}

}  // namespace moxtrace::platform
