// What is not a regular file, at the configuration's path or a log's, is
// refused at once (-1) and never read: a FIFO would block forever, a device
// would be read without end, a huge file would be read whole on each open.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "MoxTrace.h"
#include "TraceTestSupport.h"
#include "platform/Platform.h"

namespace moxtrace::testing {
namespace {

class BadInput : public TraceLogTest {
 protected:
  void SetUp() override {
    TraceLogTest::SetUp();
#if !defined(_WIN32)
    // A FIFO or a device that blocked would hang the test: end it instead.
    ::alarm(60);
#endif
  }
  void TearDown() override {
#if !defined(_WIN32)
    ::alarm(0);
#endif
    fs::remove_all(ConfigPath());
    TraceLogTest::TearDown();
  }
  std::string Config() const {
    return "[GLOBALINFO]\nTraceFileRoot=" + Root() +
           "\n[DEVICE_MODULE]\ntracemode=open\ntracefilename=device.log\n";
  }
};

struct Case {
  const char* what;
  std::function<void(const fs::path&)> make;
};

void MakeDirectory(const fs::path& at) { fs::create_directory(at); }

#if !defined(_WIN32)
void MakeFifo(const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }
void LinkTo(const fs::path& at, const char* device) { fs::create_symlink(device, at); }
#endif

TEST_F(BadInput, ConfigurationThatIsNoRegularFileOrTooLarge) {
  const std::string config = Config();
  const Case cases[] = {
    {"a directory", MakeDirectory},
    {"one byte above the limit",
     [&config](const fs::path& at) {
       std::ofstream out(at, std::ios::binary);
       out << config
           << std::string(platform::kMaxProfileFileSize + 1 - config.size(), ' ');
     }},
    {"100 MB",
     [&config](const fs::path& at) {
       { std::ofstream(at, std::ios::binary) << config; }
       fs::resize_file(at, 100u << 20);
     }},
#if !defined(_WIN32)
    {"a FIFO", MakeFifo},
    {"a link to /dev/zero", [](const fs::path& at) { LinkTo(at, "/dev/zero"); }},
    {"a link to /dev/null", [](const fs::path& at) { LinkTo(at, "/dev/null"); }},
#endif
  };
  for (const Case& c : cases) {
    fs::remove_all(ConfigPath());
    c.make(ConfigPath());
    EXPECT_EQ(OpenMoxLogFile(DEVICE_MODULE), -1) << c.what;
    EXPECT_FALSE(fs::exists(Dir() / "device.log")) << c.what;
  }
  // At the limit exactly it is read.
  fs::remove_all(ConfigPath());
  {
    std::ofstream out(ConfigPath(), std::ios::binary);
    out << config << std::string(platform::kMaxProfileFileSize - config.size(), ' ');
  }
  EXPECT_EQ(OpenMoxLogFile(DEVICE_MODULE), 0);
}

TEST_F(BadInput, LogPathThatIsNoRegularFile) {
  const Case cases[] = {
    {"a directory", MakeDirectory},
#if !defined(_WIN32)
    {"a FIFO", MakeFifo},
    {"a link to /dev/null", [](const fs::path& at) { LinkTo(at, "/dev/null"); }},
    {"a link to /dev/full", [](const fs::path& at) { LinkTo(at, "/dev/full"); }},
#endif
  };
  WriteConfig(Config());
  for (const Case& c : cases) {
    fs::remove_all(Dir() / "device.log");
    c.make(Dir() / "device.log");
    EXPECT_EQ(OpenMoxLogFile(DEVICE_MODULE), -1) << c.what;
    EXPECT_EQ(MoxLog(DEVICE_MODULE, TRACE_LEVEL_ERROR, "nowhere"), 0) << c.what;
  }
}

}  // namespace
}  // namespace moxtrace::testing
