// Another process on a test's log: opens VIDEO_CODER_MODULE, writes a few
// records and closes it, cycle after cycle, as a second program of the host
// would; each open checks and may mend the file's tail. Writes the number
// of records that MoxLog acknowledged to COUNT-FILE when it is done. The
// configuration lies beside this program and the key comes from
// MOXTRACE_LOG_KEY.
#include <cstdio>
#include <cstdlib>

#include "MoxTrace.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    (void)std::fputs("usage: lock_peer CYCLES RECORDS COUNT-FILE\n", stderr);
    return 2;
  }
  const long cycles = std::strtol(argv[1], nullptr, 10);
  const long records = std::strtol(argv[2], nullptr, 10);
  long acknowledged = 0;
  for (long cycle = 0; cycle < cycles; ++cycle) {
    if (OpenMoxLogFile(VIDEO_CODER_MODULE) != 0) {
      (void)std::fprintf(stderr, "open %ld failed\n", cycle);
      return 1;
    }
    for (long i = 0; i < records; ++i) {
      acknowledged +=
          MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "p %ld %ld peer record", cycle, i);
    }
    CloseMoxLogFile(VIDEO_CODER_MODULE);
  }
  std::FILE* count = std::fopen(argv[3], "w");
  if (count == nullptr) {
    return 1;
  }
  (void)std::fprintf(count, "%ld\n", acknowledged);
  return std::fclose(count) == 0 ? 0 : 1;
}
