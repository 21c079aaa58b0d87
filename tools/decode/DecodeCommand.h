// `moxlog decode`: reads log files record by record and writes their trace
// lines, reporting damage with the file and byte offset.
#ifndef MOXTRACE_TOOLS_DECODE_DECODECOMMAND_H_
#define MOXTRACE_TOOLS_DECODE_DECODECOMMAND_H_

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/key/KeySource.h"
#include "tools/message/ExitStatus.h"
#include "tools/output/RecordFormat.h"
#include "tools/record/RecordFilter.h"

namespace moxtrace::tools {

struct DecodeOptions {
  LogKey key{};
  // The output form, chosen on the command line; null: the plain trace lines.
  const output::RecordFormat* format = nullptr;
  // Keep reading the named files as they grow, until *stop is set; a cut
  // off record at the end is waited for rather than reported. As with
  // tail -F, a file truncated under its name is read again from its start,
  // and a file replaced at its path is read to its end, then the new one is
  // followed. Standard input is read to its end only.
  bool follow = false;
  // Stop reading a file at its first damage; otherwise reading goes on at
  // the next record that deciphers.
  bool strict = false;
  // Threads that read, decipher and format batches of records; 0: one per
  // core. The output keeps the files' order whatever the count.
  unsigned threads = 0;
  RecordFilter filter;
  std::vector<std::string> files;  // "-" is standard input
  bool showProgress = false;       // only when standard error is a terminal
  const volatile std::sig_atomic_t* stop = nullptr;
  std::chrono::milliseconds pollInterval{100};
};

// Decodes options.files in order, writing records to `out` and one line per
// problem to `err`. Returns the ExitStatus of the worst problem met.
int DecodeFiles(const DecodeOptions& options, std::FILE* out, std::FILE* err);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_DECODE_DECODECOMMAND_H_
