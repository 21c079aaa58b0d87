// Asks the real Win32 profile functions the corpus questions about each
// file named on the command line. For every file it prints "file NAME", then
// one line per question: section, key, GetPrivateProfileIntA's answer and
// GetPrivateProfileStringA's answer in hex, separated by tabs.
#include <windows.h>

#include <cstdio>
#include <string>

#include "windows/IniQueries.h"
#include "windows/WineOutput.h"

int main(int argc, char** argv) {
  using namespace moxtrace::test;
  for (int i = 1; i < argc; ++i) {
    std::printf("file %s\n", argv[i]);
    for (const char* section : kCorpusSections) {
      for (const char* key : kCorpusKeys) {
        char value[256] = {};
        const DWORD n =
            GetPrivateProfileStringA(section, key, "", value, sizeof value, argv[i]);
        const UINT number =
            GetPrivateProfileIntA(section, key, kCorpusIntDefault, argv[i]);
        std::printf("%s\t%s\t%d\t%s\n", section, key, static_cast<int>(number),
                    ToHex(std::string(value, n < sizeof value ? n : 0)).c_str());
      }
    }
  }
  std::printf("%s\n", kProgramDone);
  return 0;
}
