// Prints the records of the report script, built by this system's code, as
// "record HEX" lines.
#include <cstdio>
#include <sstream>
#include <string>

#include "windows/ReportScript.h"

int main() {
  using namespace moxtrace::test;
  std::istringstream records(RunReportScript());
  for (std::string line; std::getline(records, line);) {
    std::printf("record %s\n", line.c_str());
  }
  std::printf("%s\n", kProgramDone);
  return 0;
}
