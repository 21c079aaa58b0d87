// The open note: with "tracenote=1" each open of a module's log writes one
// record that dates the records after it (trace/Notes.h words it).
#ifndef MOXTRACE_TRACE_OPENNOTE_H_
#define MOXTRACE_TRACE_OPENNOTE_H_

#include "platform/Platform.h"
#include "trace/ModuleTable.h"

namespace moxtrace::trace {

inline constexpr const char* kNoteKey = "tracenote";

// Whether the module's section, or GLOBALINFO for a module without the key,
// says "tracenote=1". Off by default: a log then holds the host's records
// and the library's notes of trouble only.
bool WritesOpenNote(const platform::ProfileFile& config, const char* section);

// Appends the open note to `openLog`, newly opened and not yet in the table
// (so no other thread writes it); a note that cannot be written is counted
// as any lost record.
void AppendOpenNote(OpenLog& openLog);

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_OPENNOTE_H_
