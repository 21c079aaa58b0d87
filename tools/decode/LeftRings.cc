// Finding a log's left rings for `moxlog decode`.
#include "tools/decode/LeftRings.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/RingFile.h"
#include "platform/StreamFiles.h"
#include "trace/RecordQueue.h"

namespace moxtrace::tools {

// Both the ring name prefix and the record check take the path, so the log is looked up under each
// spelling, as given and then absolute and normalized. A ring whose records cannot be taken for
// that path is passed over.
std::vector<LeftRingRecords> FindLeftRings(const std::string& file) {
  std::vector<std::string> paths = {file};
  std::error_code error;
  const std::string absolute =
      std::filesystem::absolute(std::filesystem::u8path(file), error)
          .lexically_normal()
          .u8string();
  // When no absolute path can be made, only the given spelling is searched. An equal spelling is
  // not searched twice, which would list the same rings again.
  if (!error && absolute != file) {
    paths.push_back(absolute);
  }
  std::vector<LeftRingRecords> rings;
  for (const std::string& path : paths) {
    platform::ForEachLeftRing(
        trace::RingNamePrefix(path), std::size_t{1} << 27, false,
        [&](platform::LeftRing& ring) {
          LeftRingRecords left;
          left.name = ring.Name();
          if (trace::LeftRingRecords(ring.Bytes(), path, &left.records)) {
            rings.push_back(std::move(left));
          }
        });
  }
  return rings;
}

std::FILE* OpenLeftRingRecords(const std::string& records, std::string* problem) {
  std::FILE* copy = platform::OpenPrivateCopy(records);
  if (copy == nullptr) {
    *problem = std::string("cannot copy its left ring's records to read them: ") +
               std::strerror(errno);
  }
  return copy;
}

}  // namespace moxtrace::tools
