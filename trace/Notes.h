// The library's own notes: the records that MoxTrace writes into a log to
// say what happened to it (records lost, a torn record completed, a
// rotation, rotation stopped or put off, a record refused). Each is a trace
// line whose message starts with kNotePrefix; their wording, the formatters
// that build them and the parsers that read them back live here and only
// here, so that writers and tests agree on every byte.
#ifndef MOXTRACE_TRACE_NOTES_H_
#define MOXTRACE_TRACE_NOTES_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "trace/LogKey.h"
#include "trace/LogRecord.h"
#include "trace/TraceLine.h"

namespace moxtrace::trace {

// The prefix of every note's message; no message of the host is expected to
// start with it, so a reader finds the notes by it.
inline constexpr std::string_view kNotePrefix = "MoxTrace: ";

// "MoxTrace: <count> records lost: <reason>", count in decimal.
void FormatLostRecordsNote(std::uint32_t count, const char* reason,
                           char (&message)[kMessageBufferSize]);

// "MoxTrace: torn record at offset <at> completed (<written> of <size> bytes
// were written)", numbers in decimal.
void FormatTornRecordNote(std::uint64_t at, std::uint32_t written, std::uint32_t size,
                          char (&message)[kMessageBufferSize]);

// "MoxTrace: rotation <sequence>": the first record of every file that a
// rotation begins; the sequence counts the rotations of the log, 1 for the
// first, and carries on from the file before, so the files chain.
void FormatRotationNote(std::uint64_t sequence, char (&message)[kMessageBufferSize]);

// "MoxTrace: rotation stopped: <reason>": this stream no longer rotates.
void FormatRotationStoppedNote(const char* reason, char (&message)[kMessageBufferSize]);

// "MoxTrace: rotation put off: <reason>": a rotation waits for a lock and is
// tried again at the next check.
void FormatRotationPutOffNote(const char* reason, char (&message)[kMessageBufferSize]);

// "MoxTrace: record refused: <reason>": a record that was not written, for
// a lock it could not have.
void FormatRecordRefusedNote(const char* reason, char (&message)[kMessageBufferSize]);

// "MoxTrace: queue not used: <reason>": a module configured for a queue
// writes synchronously.
void FormatQueueNotUsedNote(const char* reason, char (&message)[kMessageBufferSize]);

// What the open note says: the local date of the open, the zone's offset
// from UTC, the process and the library's version.
struct OpenNote {
  int year = 0;  // 1 to 9999
  int month = 0;
  int day = 0;
  int utcOffsetMinutes = 0;  // east of UTC positive
  std::uint64_t pid = 0;
  std::string_view version;  // into the formatted or parsed text
};

// "MoxTrace: opened <YYYY-MM-DD> <+HHMM> pid <n> MoxTrace <version>": the
// first record of each open of a module's log when "tracenote" is 1, so that
// a reader knows the day, the zone and the process of the records after it.
void FormatOpenNote(const OpenNote& note, char (&message)[kMessageBufferSize]);

// The note `message` as a whole record under `key`, stamped with the local
// time of this moment; returns its size.
std::size_t EncodeNoteRecord(const char* message, const LogKey& key,
                             std::uint8_t (&record)[kMaxRecordSize]);

// The parsers take a whole trace line ("[hh:mm:ss:mmm]\t<message>") or a
// bare message; each returns false (or 0) for anything that is not exactly
// that note.

// The message of `line` after its time prefix, or `line` when it has none.
std::string_view NoteMessageOf(std::string_view line);

// The sequence of a rotation note, 0 when `line` is none.
std::uint64_t RotationSequenceOf(std::string_view line);

// The count of a lost-records note.
bool ParseLostRecordsNote(std::string_view line, std::uint32_t* count);

// The numbers of a torn-record note.
bool ParseTornRecordNote(std::string_view line, std::uint64_t* at, std::uint32_t* written,
                         std::uint32_t* size);

// The reason of a "rotation stopped" note.
bool ParseRotationStoppedNote(std::string_view line, std::string_view* reason);

// The reason of a "rotation put off" note.
bool ParseRotationPutOffNote(std::string_view line, std::string_view* reason);

// The fields of an open note; `note->version` points into `line`.
bool ParseOpenNote(std::string_view line, OpenNote* note);

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_NOTES_H_
