// A Windows host of MoxTrace.dll for the checks of moxlog.exe: writes the
// records "host record N" for N from FIRST, COUNT of them, into the audio
// engine's log as MoxTraceCfg.ini beside it describes it, then prints
// "done". With "padded", each record is followed by a space and 400 dots,
// so that a few hundred of them fill a file to the smallest cap. The key
// comes from MOXTRACE_LOG_KEY.
//   exe_log_host.exe FIRST COUNT [padded]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MoxTrace.h"

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && std::strcmp(argv[3], "padded") == 0)) {
    std::printf("usage: exe_log_host FIRST COUNT [padded]\n");
    return 2;
  }
  const std::string pad = argc == 4 ? " " + std::string(400, '.') : "";
  const long first = std::strtol(argv[1], nullptr, 10);
  const long count = std::strtol(argv[2], nullptr, 10);
  if (OpenMoxLogFile(AUDIO_ENGINE_MODULE) != 0) {
    std::printf("cannot open the audio engine's log\n");
    return 1;
  }
  for (long n = first; n < first + count; ++n) {
    if (MoxLog(AUDIO_ENGINE_MODULE, TRACE_LEVEL_INFO, "host record %ld%s", n,
               pad.c_str()) != 1) {
      std::printf("record %ld not accepted\n", n);
      return 1;
    }
  }
  CloseMoxLogFile(AUDIO_ENGINE_MODULE);
  std::printf("done\n");
  return 0;
}
