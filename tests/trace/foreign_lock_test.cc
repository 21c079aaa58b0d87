// Locks that another process holds on a log never stop the host: the open
// and every write go on (each wait is bounded; no timing is asserted here,
// the figures come from lock_wait_probe), and a stream that had to go on
// without its lock takes it as soon as the other lock is gone.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ForeignLock.h"
#include "MoxTrace.h"
#include "TraceTestSupport.h"

namespace moxtrace::testing {
namespace {

class ForeignLockTest : public TraceLogTest {
 protected:
  std::string LogPath() const { return (Dir() / "held.log").string(); }
};

TEST_F(ForeignLockTest, OpenAndWritesGoOnThenTheStreamTakesItsLock) {
  WriteModuleConfig(MOX_QOS_MODULE, "held.log");
  ForeignLock other(LogPath());
  ASSERT_TRUE(other.TryExclusive(LockKind::kOpen));

  ASSERT_EQ(OpenMoxLogFile(MOX_QOS_MODULE), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_INFO, "while held %d", i), 1);
  }
  other.Release(LockKind::kOpen);
  // The stream went on without its lock: nothing of it is in the way yet.
  ASSERT_TRUE(other.TryExclusive(LockKind::kOpen));
  other.Release(LockKind::kOpen);

  // Its next append takes the lock first, so that no other stream could now
  // take the exclusive lock and mend the file beside it.
  EXPECT_EQ(MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_INFO, "after"), 1);
  EXPECT_FALSE(other.TryExclusive(LockKind::kOpen));

  EXPECT_EQ(ReadTraceLines(Dir() / "held.log"),
            (std::vector<std::string>{
                "[12:34:56:789]\twhile held 0\n", "[12:34:56:789]\twhile held 1\n",
                "[12:34:56:789]\twhile held 2\n", "[12:34:56:789]\tafter\n"}));
}

TEST_F(ForeignLockTest, ClosingAnUnlockedStreamLeavesTheOtherLockAlone) {
  WriteModuleConfig(MOX_QOS_MODULE, "held.log");
  ForeignLock other(LogPath());
  ASSERT_TRUE(other.TryExclusive(LockKind::kOpen));
  ASSERT_EQ(OpenMoxLogFile(MOX_QOS_MODULE), 0);
  EXPECT_EQ(MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_INFO, "one"), 1);
  CloseMoxLogFile(MOX_QOS_MODULE);
  // Opened again while the lock is still held: the same, and the file whole.
  ASSERT_EQ(OpenMoxLogFile(MOX_QOS_MODULE), 0);
  EXPECT_EQ(MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_INFO, "two"), 1);
  EXPECT_EQ(ReadTraceLines(Dir() / "held.log").size(), 2u);
}

#if defined(_WIN32)
// Looks, from inside each write of a log, whether the byte that records are
// written under is free for another handle.
class RecordByteProbe final : public platform::WriteFaults {
 public:
  explicit RecordByteProbe(ForeignLock& other) : other_(other) {}
  std::optional<platform::WriteResult> Next(std::size_t /*n*/) override {
    free = other_.TryExclusive(LockKind::kRecord);
    if (*free) {
      other_.Release(LockKind::kRecord);
    }
    return std::nullopt;
  }
  std::optional<bool> free;

 private:
  ForeignLock& other_;
};

TEST_F(ForeignLockTest, RecordsGoOnWhileTheRecordByteIsHeldAndTakeItOnceItIsFree) {
  WriteModuleConfig(MOX_QOS_MODULE, "held.log");
  ASSERT_EQ(OpenMoxLogFile(MOX_QOS_MODULE), 0);
  ForeignLock other(LogPath());
  ASSERT_TRUE(other.TryExclusive(LockKind::kRecord));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_INFO, "while held %d", i), 1);
  }
  other.Release(LockKind::kRecord);

  // After a wait that ran out the stream only tries without waiting, but a
  // free byte is taken at once.
  RecordByteProbe probe(other);
  platform::SetWriteFaultsForTesting(&probe);
  EXPECT_EQ(MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_INFO, "after"), 1);
  platform::SetWriteFaultsForTesting(nullptr);
  ASSERT_TRUE(probe.free.has_value());
  EXPECT_FALSE(*probe.free) << "the record was written without the lock";
  EXPECT_EQ(ReadTraceLines(Dir() / "held.log").size(), 6u);
}
#endif

}  // namespace
}  // namespace moxtrace::testing
