// The per-record lock of the Windows log waits a bounded time: with the
// lock byte held by another handle (here the test's own), MoxLog waits
// about a second, then writes the record without the lock and reports it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "MoxTrace.h"
#include "TraceTestSupport.h"

namespace moxtrace::testing {
namespace {

class RecordLock : public TraceLogTest {};

TEST_F(RecordLock, HeldLockDelaysARecordAboutASecondThenItIsWritten) {
  WriteModuleConfig(MOX_QOS_MODULE, "locked.log");
  ASSERT_EQ(OpenMoxLogFile(MOX_QOS_MODULE), 0);
  const std::string path = (Dir() / "locked.log").string();
  HANDLE holder = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  // The byte that every record is written under.
  OVERLAPPED recordByte{};
  recordByte.Offset = 0xFFFFFFFFu;
  recordByte.OffsetHigh = 0x7FFFFFFFu;
  ASSERT_TRUE(::LockFileEx(holder, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                           1, 0, &recordByte));

  const DWORD start = ::GetTickCount();
  EXPECT_EQ(MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_INFO, "written without the lock"), 1);
  const DWORD waited = ::GetTickCount() - start;
  // About a second; the upper bound only says that the wait ends.
  EXPECT_GE(waited, 900u);
  EXPECT_LT(waited, 20000u);

  ::UnlockFileEx(holder, 0, 1, 0, &recordByte);
  ::CloseHandle(holder);
  EXPECT_EQ(MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_INFO, "and with it"), 1);
  EXPECT_EQ(ReadTraceLines(Dir() / "locked.log"),
            (std::vector<std::string>{"[12:34:56:789]\twritten without the lock\n",
                                      "[12:34:56:789]\tand with it\n"}));
}

}  // namespace
}  // namespace moxtrace::testing
