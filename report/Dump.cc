// CMoxReport::OutputMember: the text dump of a finished report, written into
// the report module's trace log.
#include "MoxTrace.h"
#include "platform/Mutex.h"
#include "report/DumpRender.h"
#include "report/DumpTable.h"

namespace {

// Reports may dump on several threads at once. Each dump opens the report
// module, writes its rows and closes the module again, so dumps go one at
// a time: a dump's rows stand together in the log, and no other dump's
// close cuts one off.
moxtrace::platform::Mutex g_dumps;

}  // namespace

int CMoxReport::OutputMember() {
  if (m_bFinishReport == 0) {
    return 0;
  }
  // Refused only while the process ends with an ended thread inside a dump.
  const moxtrace::platform::MutexLock dumping(&g_dumps);
  if (!dumping.held()) {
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
