// What `moxlog decode` is asked to do: the options of one run, filled in by
// the command line (cli/) or a test, read by every part of the decode.
#ifndef MOXTRACE_TOOLS_DECODE_DECODEOPTIONS_H_
#define MOXTRACE_TOOLS_DECODE_DECODEOPTIONS_H_

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tools/key/KeySource.h"
#include "tools/output/RecordFormat.h"
#include "tools/record/RecordFilter.h"

namespace moxtrace::tools {

struct DecodeOptions {
  LogKey key{};
  // The output form, chosen on the command line; null: the plain trace lines.
  const output::RecordFormat* format = nullptr;
  // Messages on standard error as one JSON object a line (with --json).
  bool jsonMessages = false;
  // JSON lines of a record after an open note get the note's `date`.
  bool jsonDates = false;
  // Keep reading the named files as they grow, until *stop is set; a cut
  // off record at the end is waited for rather than reported. As with
  // tail -F, a file truncated under its name is read again from its start;
  // a file moved or replaced is read to its end, then the file that came
  // after it (FollowedLog). Standard input is read to its end only.
  bool follow = false;
  // Each named file stands for its rotated log, NAME.9 ... NAME.1 NAME,
  // each member read once, by identity, however the files move meanwhile.
  bool rotated = false;
  // Stop reading a file at its first damage; otherwise reading goes on at
  // the next record that deciphers.
  bool strict = false;
  // Threads that read, decipher and format batches of records; 0: one per
  // core. The output keeps the files' order whatever the count.
  unsigned threads = 0;
  RecordFilter filter;
  // Interleave the records of all files by time (MergedFiles).
  bool merge = false;
  // Keep only the logs of these base names or modules; empty: all.
  std::vector<std::string> modules;
  std::vector<std::string> files;  // "-" is standard input
  // Read the records that the rings of killed queued writers left for each
  // log, after the log's own (as the library's next open appends them);
  // otherwise each such ring is only named.
  bool rings = false;
  // Set by the decode itself: files[i] that is a key here stands for these
  // records of a left ring of the log files[i] names, so that they carry
  // the log's name in the output, in messages and for --module.
  std::map<std::size_t, std::string> ringRecords;
  bool showProgress = false;  // only when standard error is a terminal
  const volatile std::sig_atomic_t* stop = nullptr;
  // Following: what is done between two passes over the files that found
  // nothing new; null: sleep for pollInterval. Tests drive the follower
  // through it (append, rename, set *stop) without sleeping.
  std::function<void()> poll;
  std::chrono::milliseconds pollInterval{100};
  // The time for telling how long a moved file has been still; null: the
  // steady clock.
  std::function<std::chrono::steady_clock::time_point()> clock;
};

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_DECODE_DECODEOPTIONS_H_
