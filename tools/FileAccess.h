// Reading a file at an offset, without moving its stream position, so that
// several threads can read one file at once. Only regular files on systems
// with positional reads; the reader falls back to reading the stream.
#ifndef MOXTRACE_TOOLS_FILEACCESS_H_
#define MOXTRACE_TOOLS_FILEACCESS_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace moxtrace::tools {

// Whether ReadAt works on `file`: a regular file, read through a stream that
// has nothing buffered yet.
bool CanReadAt(std::FILE* file);

// Reads up to `n` bytes at `offset` of `file` into `buffer`: the count read,
// fewer than `n` only at the end of the file, or -1 with errno set.
long long ReadAt(std::FILE* file, uint64_t offset, void* buffer, std::size_t n);

// Sets the stream's position to `offset`; false on failure.
bool SeekTo(std::FILE* file, uint64_t offset);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_FILEACCESS_H_
