// CMoxReport::OutputMember: the text dump of a finished report, written into
// the report module's trace log.
#include "MoxTrace.h"
#include "report/DumpRender.h"
#include "report/DumpTable.h"

int CMoxReport::OutputMember() {
  if (m_bFinishReport == 0) {
    return 0;
  }
  // The log may have been open already (the host's); it is closed all the
  // same. Whether messages reach the file is the module's configuration:
  // the dump writes at level 1 and does not ask.
  OpenMoxLogFile(MOX_REPORT_MODULE);
  char message[moxtrace::report::kDumpMessageCapacity];
  for (const moxtrace::report::DumpRow& row : moxtrace::report::kDumpRows) {
    moxtrace::report::RenderDumpRow(row, *this, message, sizeof message);
    MoxLog(MOX_REPORT_MODULE, TRACE_LEVEL_DETAIL, "%s", message);
  }
  CloseMoxLogFile(MOX_REPORT_MODULE);
  return 2;
}
