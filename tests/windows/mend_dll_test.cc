// The damaged-file table through MoxTrace.dll itself: what an open of the
// DLL mends or leaves alone, byte for byte, as the library linked into the
// trace tests does.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "MoxTrace.h"
#include "trace/DamagedFileTable.h"

namespace {

namespace fs = std::filesystem;
using moxtrace::testing::damaged::Case;

fs::path ExecutableDir() {
  char path[MAX_PATH + 1] = {};
  const DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  return fs::path(std::string(path, n)).parent_path();
}

std::string ReadBytes(const fs::path& path) {
  // Binary mode matters on Windows: text mode would turn CR LF into LF and take a 0x1A byte for
  // the end. A file that cannot be opened reads as empty.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MendThroughTheDll, DamagedFileTable) {
  const fs::path dir = ExecutableDir() / "logs-mend";
  // A failed ASSERT leaves the test before its clean-up, so a directory from an earlier run may
  // still be here.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path config = ExecutableDir() / "MoxTraceCfg.ini";
  std::ofstream(config, std::ios::binary)
      << "[GLOBALINFO]\nTraceFileRoot=" << dir.string() << "\\\n"
      << "[AUDIO_ENGINE_MODULE]\ntracemode=open\ntracefilename=damaged.log\n";
  ASSERT_EQ(MoxSetLogKey(moxtrace::testing::damaged::kKey), 1);
  const fs::path log = dir / "damaged.log";
  for (const Case& c : moxtrace::testing::damaged::Cases()) {
    // The temporary stream closes at the end of this statement, so the whole case is on disk
    // before the DLL opens it.
    std::ofstream(log, std::ios::binary | std::ios::trunc) << c.file;
    ASSERT_EQ(OpenMoxLogFile(AUDIO_ENGINE_MODULE), 0) << c.what;
    // Nothing is logged between open and close, so a changed byte comes from those calls alone.
    CloseMoxLogFile(AUDIO_ENGINE_MODULE);
    moxtrace::testing::damaged::ExpectLeft(c, ReadBytes(log));
  }
  fs::remove(config);
  fs::remove_all(dir);
}

}  // namespace
