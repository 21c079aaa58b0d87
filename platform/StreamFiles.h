// The reader's reads and writes of streams: a file read at an offset,
// without moving its stream position, so that several threads can read one
// file at once (only regular files read from their start; the reader reads
// anything else, a pipe or standard input, through its stream), and large
// outputs written around a stream's buffer. Used by moxlog only.
#ifndef MOXTRACE_PLATFORM_STREAMFILES_H_
#define MOXTRACE_PLATFORM_STREAMFILES_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace moxtrace::platform {

// Paths are UTF-8 on every platform.
//
// Opens the file at `path` for reading, so that the file can still be
// renamed or removed while it is open (a log rotated under a follower);
// nullptr with errno set when it cannot be opened.
std::FILE* OpenSharedForReading(const std::string& path);

// Creates (or empties) the file at `path` for writing: fopen's "wb", with a
// UTF-8 path on every platform; nullptr with errno set.
std::FILE* CreateForWriting(const std::string& path);

// A file of no name that holds `bytes`, to be read from its start: made
// exclusively by the system (no name another user could plant or point
// elsewhere), readable only by this user, gone when closed or when the
// process ends, however it ends. nullptr with errno set (a full disk, a
// failed write) when it cannot hold them all.
std::FILE* OpenPrivateCopy(const std::string& bytes);

// Whether ReadAt works on `file`: a regular file at its start, read through
// a stream that has nothing buffered yet.
bool CanReadAt(std::FILE* file);

// The size of the file now; 0 when it cannot be had.
uint64_t FileSize(std::FILE* file);

// Reads up to `n` bytes at `offset` of `file` into `buffer`: the count read,
// fewer than `n` only at the end of the file, or -1 with errno set.
long long ReadAt(std::FILE* file, uint64_t offset, void* buffer, std::size_t n);

// Reads what the stream's file has now, up to `n` bytes, with one read of
// the system, around the stream's buffer (nothing may have been read
// through the stream): on a pipe it returns what has arrived rather than
// waiting for `n` bytes. 0 at the end, -1 with errno set on failure.
long long ReadSome(std::FILE* file, void* buffer, std::size_t n);

// Sets the stream's position to `offset`; false on failure.
bool SeekTo(std::FILE* file, uint64_t offset);

// Writes `n` bytes to `out`, after what it holds buffered. A large write
// (64 KiB or more, a batch's output) goes around the buffer: the buffer is
// flushed, then the bytes go out in system writes of their own, uncopied,
// where fwrite would copy up to a buffer's worth of them. Should a system
// write fail, the rest goes through the stream, which fails the same way
// and keeps the error for the check at the end of the command.
void WriteAround(std::FILE* out, const char* data, std::size_t n);

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_STREAMFILES_H_
