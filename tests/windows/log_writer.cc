// Writes the interop messages through MoxTrace.dll into the log of the video
// coder module, as MoxTraceCfg.ini beside this program describes it.
#include <cstdio>
#include <string>

#include "MoxTrace.h"
#include "windows/InteropMessages.h"
#include "windows/WineOutput.h"

#pragma GCC diagnostic ignored "-Wformat-nonliteral"

int main() {
  using namespace moxtrace::test;
  const std::string key = FromHex(kInteropKeyHex);
  MoxSetLogKey(reinterpret_cast<const unsigned char*>(key.data()));
  if (OpenMoxLogFile(VIDEO_CODER_MODULE) != 0) {
    std::printf("cannot open the video coder's log\n");
    return 1;
  }
  for (const InteropMessage& m : kInteropMessages) {
    if (MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, m.format, m.number, m.hex,
               m.text.c_str()) != 1) {
      std::printf("message not accepted: %s\n", m.format);
      return 1;
    }
  }
  MoxLogForFuncTrace(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, kInteropFunction);
  CloseMoxLogFile(VIDEO_CODER_MODULE);
  std::printf("%s\n", kProgramDone);
  return 0;
}
