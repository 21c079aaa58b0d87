// The call summary, read from the gross report with the report reader that
// moxlog uses.
#include "CallSummary.h"

#include "tools/callmodel/CallReport.h"
#include "tools/callmodel/TextSummary.h"

namespace moxtrace::examples {

void PrintCallSummary(const _NewGrossReportStruct& report, std::FILE* out) {
  reading::WriteTextSummary(reading::ReadGrossRecord(report), out);
}

}  // namespace moxtrace::examples
