// `moxlog decode`: reads log files record by record and writes their trace
// lines, reporting damage with the file and byte offset.
#ifndef MOXTRACE_TOOLS_DECODE_DECODECOMMAND_H_
#define MOXTRACE_TOOLS_DECODE_DECODECOMMAND_H_

#include <cstdio>

#include "tools/decode/DecodeOptions.h"
#include "tools/message/ExitStatus.h"

namespace moxtrace::tools {

// Decodes options.files in order, writing records to `out` and one line per
// problem to `err`. Returns the ExitStatus of the worst problem met.
int DecodeFiles(const DecodeOptions& options, std::FILE* out, std::FILE* err);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_DECODE_DECODECOMMAND_H_
