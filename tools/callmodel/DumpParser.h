// Reads report dumps out of the trace lines of a log. A dump runs from its
// opening row of number signs to its row 204; rows are known by their labels,
// so records of other modules and the library's own notes in the same file
// are passed over. A row whose value does not read back as the dump would
// have written it is left out, never guessed.
#ifndef MOXTRACE_TOOLS_CALLMODEL_DUMPPARSER_H_
#define MOXTRACE_TOOLS_CALLMODEL_DUMPPARSER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "MoxTrace.h"
#include "tools/callmodel/CallReport.h"

namespace moxtrace::reading {

class DumpParser {
 public:
  explicit DumpParser(std::string file);

  // Takes one record's trace line ("[HH:MM:SS:mmm]\t" and the message), in
  // the order of the log; `offset` is where the record starts.
  void Add(uint64_t offset, std::string_view line);

  // The log goes on in another file (the next file of a rotated log): dumps
  // that begin from now on are named by `file`; an open one keeps its name.
  void ContinueIn(std::string file) { file_ = std::move(file); }

  // The log has ended: a dump still open is handed out as it stands.
  void Finish();

  // The calls completed so far, oldest first; they are handed out once.
  std::vector<CallReport> Take();

 private:
  // The row (0 to 203) that `message` is, or nullopt.
  std::optional<std::size_t> Identify(std::string_view message) const;
  bool ReadValue(std::size_t row, std::string_view message);
  void Start(uint64_t offset, std::string_view time);
  void Close();

  std::string file_;
  std::optional<CallReport> current_;
  std::size_t nextRow_ = 0;  // of the open dump
  std::vector<bool> seen_;
  // Renders rows to check a value against the dump's own text.
  CMoxReport scratch_;
  std::vector<CallReport> done_;
};

}  // namespace moxtrace::reading

#endif  // MOXTRACE_TOOLS_CALLMODEL_DUMPPARSER_H_
