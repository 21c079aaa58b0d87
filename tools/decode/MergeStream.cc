// The chunks of one merged file, read ahead on the pool and handed out a
// record at a time, and the scanner for what they cannot take.
#include "tools/decode/MergeStream.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/StreamFiles.h"
#include "tools/record/ParsedLine.h"
#include "trace/Notes.h"
#include "trace/TraceLine.h"

namespace moxtrace::tools {
namespace {

// An entry: the record's offset, the length of its text, its time of day,
// the day of an open note (kNoNote for any other line), and where its trace
// line lies in the text; then the text.
struct EntryHead {
  uint64_t offset;
  uint32_t textLength;
  int32_t milliseconds;
  int64_t noteDay;
  uint32_t lineAt;
  uint32_t lineLength;
};
// Marks a head without a note day; no day that DaysFromCivil makes from an int year comes near it.
constexpr int64_t kNoNote = INT64_MIN;
constexpr std::size_t kEntryHeadSize = sizeof(EntryHead);
// Append writes the head field by field and NextFromChunk copies it back whole, so both must agree
// on 8 + 4 + 4 + 8 + 4 + 4 = 32 bytes.
static_assert(kEntryHeadSize == 32, "no padding between the fields");

ScanEvent EndEvent(uint64_t offset) {
  ScanEvent event;
  event.kind = ScanEvent::Kind::kEnd;
  event.offset = offset;
  return event;
}

}  // namespace

// Days since 1970-01-01. Years are counted from March, so a leap day comes last in its year, and
// in eras of 400 years, 146097 days each. For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and
// doe 135080; 584388 + 135080 - 719468 gives 0.
int64_t DaysFromCivil(int year, int month, int day) {
  const int64_t y = year - (month <= 2);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

MergeTimes ReadMergeTimes(std::string_view line) {
  MergeTimes times;
  const std::optional<LocalTime> time = trace::ParseTraceLinePrefix(line);
  if (time) {
    const LocalTime& t = *time;
    // 01:02:03.004 becomes 3723004. AddTimes takes a negative value as a line without a time.
    times.milliseconds =
        ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
  }
  trace::OpenNote note;
  if (trace::ParseOpenNote(line, &note)) {
    times.noteDay = DaysFromCivil(note.year, note.month, note.day);
  }
  return times;
}

// Folds one line into the run, in file order. The first open note closes the run: its day is kept
// and later lines change nothing, so turns counts only the midnights before it. A clock that steps
// back by no more than kDayTurnMilliseconds is not a new day.
void AddTimes(const MergeTimes& times, MergeTimesRun* run) {
  if (run->noted != 0) {
    return;
  }
  if (times.noteDay) {
    run->noted = 1;
    run->noteDay = *times.noteDay;
    return;
  }
  if (times.milliseconds < 0) {
    return;
  }
  if (run->lastMs < 0) {
    run->firstMs = times.milliseconds;
  } else {
    run->turns += times.milliseconds < run->lastMs - kDayTurnMilliseconds;
  }
  run->lastMs = times.milliseconds;
}

// Gives what adding the later run's lines one by one would give. The seam between the runs may
// itself be a day turn, so it is compared before lastMs is replaced. A later run with no times can
// still bring its note.
void AddRun(const MergeTimesRun& later, MergeTimesRun* run) {
  if (run->noted != 0) {
    return;
  }
  if (later.firstMs >= 0) {
    if (run->lastMs < 0) {
      run->firstMs = later.firstMs;
    } else {
      run->turns += later.firstMs < run->lastMs - kDayTurnMilliseconds;
    }
    run->turns += later.turns;
    run->lastMs = later.lastMs;
  }
  if (later.noted != 0) {
    run->noted = 1;
    run->noteDay = later.noteDay;
  }
}

void MergeEntryFormat::Append(const PrintedRecord& record,
                              output::ByteBuffer* out) const {
  const MergeTimes times = ReadMergeTimes(record.line);
  if (carries_ == Carries::kTimes) {
    // The batch's output is its run, updated in place record by record:
    // the output starts empty for each run of the batch.
    MergeTimesRun run;
    // The first record finds no run in the output and makes room for one; the bytes are filled by
    // the copy after AddTimes.
    if (out->size() < sizeof run) {
      out->Reserve(sizeof run);
      out->Commit(sizeof run);
    } else {
      std::memcpy(&run, out->data(), sizeof run);
    }
    AddTimes(times, &run);
    std::memcpy(out->data(), &run, sizeof run);
    return;
  }
  // Field by field, straight into the buffer.
  uint32_t lineAt = 0;
  uint32_t lineLength = 0;
  uint32_t textLength = 0;
  if (carries_ != Carries::kTimes) {
    lineLength = static_cast<uint32_t>(record.line.size());
    textLength = lineLength;
  }
  const bool named = carries_ == Carries::kNamedLines;
  const bool feed = named && (record.line.empty() || record.line.back() != '\n');
  if (named) {
    // The 2 is for the ": " after the name. With file "a.log" and line "x", lineAt is 7,
    // lineLength 1 and textLength 9, the added newline included; that newline belongs to the named
    // text but not to the line.
    lineAt = static_cast<uint32_t>(record.file.size() + 2);
    textLength += lineAt + (feed ? 1 : 0);
  }
  const int32_t milliseconds = times.milliseconds;
  const int64_t noteDay = times.noteDay ? *times.noteDay : kNoNote;
  // Heads follow texts of any length and so may lie unaligned; the fields are copied in, not
  // assigned through a pointer.
  char* head = out->Reserve(kEntryHeadSize);
  std::memcpy(head + offsetof(EntryHead, offset), &record.offset, sizeof record.offset);
  std::memcpy(head + offsetof(EntryHead, textLength), &textLength, sizeof textLength);
  std::memcpy(head + offsetof(EntryHead, milliseconds), &milliseconds,
              sizeof milliseconds);
  std::memcpy(head + offsetof(EntryHead, noteDay), &noteDay, sizeof noteDay);
  std::memcpy(head + offsetof(EntryHead, lineAt), &lineAt, sizeof lineAt);
  std::memcpy(head + offsetof(EntryHead, lineLength), &lineLength, sizeof lineLength);
  out->Commit(kEntryHeadSize);
  if (named) {
    out->Append(record.file);
    out->Append(": ");
  }
  if (carries_ != Carries::kTimes) {
    out->Append(record.line);
  }
  if (feed) {
    out->Append('\n');
  }
}

MergeStream::MergeStream(std::FILE* file, std::string_view name,
                         const MergeReading& reading, const LogKey& key, bool strict)
    : file_(file),
      name_(name),
      reading_(reading),
      key_(key),
      strict_(strict),
      atOffsets_(platform::CanReadAt(file)) {
  // Without reads at offsets there are no slots, and the scanner keeps the file to its end:
  // NextFromScanner never hands back in this case.
  if (!atOffsets_) {
    scanner_.emplace(file_, key_, strict_);
    return;
  }
  // One slot for the chunk being handed out and one for each chunk ahead. Each has room for
  // kMaxRecordBytes more than a chunk, so that a record starting near the chunk's end can be read
  // whole.
  for (std::size_t i = 0; i < 1 + reading_.chunksAhead; ++i) {
    slots_.push_back(std::make_unique<batch::RecordBatch>(
        reading_.settings, reading_.chunkBytes + kMaxRecordBytes));
  }
  ChunksFrom(0);
}

// The pool may still be working on the slots, so they must be waited for before they are
// destroyed.
MergeStream::~MergeStream() { DropChunks(); }

ScanEvent MergeStream::Next() {
  // The hand-back waits until this call, so the scanner lives on while the caller uses the record
  // it returned last.
  if (handBackAt_) {
    const uint64_t at = *handBackAt_;
    handBackAt_.reset();
    scanner_.reset();
    ChunksFrom(at);
  }
  return scanner_ ? NextFromScanner() : NextFromChunk();
}

// `at` must be a record boundary, since the first chunk is framed from its very first byte.
void MergeStream::ChunksFrom(uint64_t at) {
  DropChunks();
  base_ = at;
  next_ = at;
  size_ = platform::FileSize(file_);
  lastChunk_ = false;
  ended_ = false;
  Issue();
}

void MergeStream::Issue() {
  const std::size_t chunk = reading_.chunkBytes;
  // Chunks start at fixed steps from base_, wherever records fall. With base_ 40, chunks of 100
  // and a size of 250, they start at 40, 140 and 240. A slot is taken again only once current_ has
  // moved past its chunk.
  while (!lastChunk_ && issued_ - current_ < slots_.size() &&
         base_ + issued_ * chunk < size_) {
    // The first chunk begins with a record; a later one is framed from the
    // first record found in it, and checked at its turn.
    const std::optional<std::size_t> knownBegin =
        issued_ == 0 ? std::optional<std::size_t>(0) : std::nullopt;
    batch::RecordBatch& slot = Slot(issued_);
    slot.StartChunk(file_, base_ + issued_ * chunk, chunk + kMaxRecordBytes, chunk,
                    knownBegin, batch::BatchSource{name_, std::nullopt});
    reading_.pool->Submit(slot);
    ++issued_;
  }
}

// Waits for all chunks under way before the counts go back to 0, as their slots are then free to
// be reissued. entries_ views a slot's output and is dropped with them.
void MergeStream::DropChunks() {
  for (std::size_t j = current_; j < issued_; ++j) {
    reading_.pool->Wait(Slot(j));
  }
  issued_ = current_ = 0;
  inChunk_ = false;
  entries_ = {};
}

// Each turn of the loop either returns an event or moves the state on. A chunk's entries go out
// before its damage is looked at, so records and damage keep the file's order.
ScanEvent MergeStream::NextFromChunk() {
  const std::size_t chunk = reading_.chunkBytes;
  for (;;) {
    if (ended_) {
      return EndEvent(next_);
    }
    // Here the chunk's whole output is a single run, handed out as one event without text; its
    // offset is where the chunk's framing ended.
    if (!entries_.empty() && reading_.summedTimes) {
      std::memcpy(&run_, entries_.data(), sizeof run_);
      entries_ = {};
      ScanEvent event;
      event.kind = ScanEvent::Kind::kRecord;
      event.offset = next_;
      ++records_;
      return event;
    }
    if (!entries_.empty()) {
      EntryHead head{};
      std::memcpy(&head, entries_.data(), kEntryHeadSize);
      times_.milliseconds = head.milliseconds;
      times_.noteDay =
          head.noteDay == kNoNote ? std::nullopt : std::optional<int64_t>(head.noteDay);
      ScanEvent event;
      event.kind = ScanEvent::Kind::kRecord;
      event.offset = head.offset;
      const std::string_view text = entries_.substr(kEntryHeadSize, head.textLength);
      event.text = text.substr(head.lineAt, head.lineLength);
      namedLine_ = head.lineAt > 0 ? text : std::string_view();
      entries_.remove_prefix(kEntryHeadSize + head.textLength);
      ++records_;
      return event;
    }
    if (inChunk_) {
      // The chunk's good records are out: damage, a record cut off at the
      // end of the file, or the next chunk.
      batch::RecordBatch& done = Slot(current_);
      inChunk_ = false;
      const uint64_t readEnd =
          done.offset() + static_cast<uint64_t>(std::max<long long>(done.readSize(), 0));
      // Bytes left past the framed end mean a cut-off record only in the last chunk; in others
      // they belong to the next chunk, which overlaps this one.
      if (done.damaged() || done.badLength() || (lastChunk_ && next_ < readEnd)) {
        ScanFrom(done.goodEnd());
        return NextFromScanner();
      }
      // Frees the slot, which Issue can then fill with a chunk further ahead.
      ++current_;
      // Chunks already issued past the end of the file are waited for and dropped.
      if (lastChunk_) {
        DropChunks();
        ended_ = true;
        continue;
      }
      Issue();
      continue;
    }
    if (current_ == issued_) {
      // Every chunk up to the size the file had is read: it may have grown.
      const uint64_t now = platform::FileSize(file_);
      if (now > base_ + issued_ * chunk) {
        size_ = now;
        Issue();
        continue;
      }
      ended_ = true;
      continue;
    }
    batch::RecordBatch& batch = Slot(current_);
    reading_.pool->Wait(batch);
    if (batch.readError() != 0) {
      ScanFrom(next_);  // the scanner reads again and says why it fails
      return NextFromScanner();
    }
    const uint64_t start = batch.offset();
    const auto size = static_cast<std::size_t>(batch.readSize());
    // Where the last chunk's records ended, within this one: with next_ 120 and a start of 100,
    // framing must begin at 20. If the pool framed it from elsewhere, it is run again here.
    const auto begin = static_cast<std::size_t>(next_ - start);
    if (!batch.FramedFrom(begin, chunk)) {
      batch.Run();
    }
    // The maximum keeps next_ from moving back when no record was framed past begin.
    next_ = start + std::max<uint64_t>(batch.framedEnd(), begin);
    if (size < batch.readLength()) {
      lastChunk_ = true;  // the end of the file: nothing after this chunk
    }
    // A view into the slot, so current_ must not advance until the entries are used up.
    entries_ = batch.output();
    inChunk_ = true;
  }
}

// A failed seek is kept for the next call to report. The scanner is set up even then, because its
// presence is what makes Next turn to NextFromScanner.
void MergeStream::ScanFrom(uint64_t at) {
  DropChunks();
  if (!platform::SeekTo(file_, at)) {
    // 0 stands for no error in seekError_, so a failure that left errno at 0 becomes EIO.
    seekError_ = errno != 0 ? errno : EIO;
    seekAt_ = at;
  }
  scanner_.emplace(file_, key_, strict_, at);
}

ScanEvent MergeStream::NextFromScanner() {
  // The failed seek is told once; from then on stopped_ gives the end, and the scanner is never
  // read from the wrong place.
  if (seekError_ != 0) {
    ScanEvent failure;
    failure.kind = ScanEvent::Kind::kReadError;
    failure.offset = seekAt_;
    failure.error = seekError_;
    seekError_ = 0;
    stopped_ = true;
    return failure;
  }
  if (stopped_) {
    return EndEvent(seekAt_);
  }
  const ScanEvent event = scanner_->Next(/*final=*/true);
  switch (event.kind) {
    case ScanEvent::Kind::kRecord:
      ++records_;
      times_ = ReadMergeTimes(event.text);
      // A run of this one record, so that the caller can join it with AddRun just as it does a
      // chunk's.
      run_ = {};
      AddTimes(times_, &run_);
      namedLine_ = {};
      // Past the damage: the chunks take up after this record.
      if (atOffsets_ && !handBackOff_ && !scanner_->inDamage()) {
        handBackAt_ = event.offset + event.size;
      }
      return event;
    case ScanEvent::Kind::kDamage:
      handBackOff_ = handBackOff_ || strict_;  // strict: the scanner has stopped
      return event;
    case ScanEvent::Kind::kReadError:
      // After a read error the scanner keeps the rest of the file.
      handBackOff_ = true;
      return event;
    case ScanEvent::Kind::kWaiting:
    case ScanEvent::Kind::kEnd:
      break;
  }
  return EndEvent(event.offset);
}

}  // namespace moxtrace::tools
