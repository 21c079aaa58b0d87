// Framing, deciphering and the search past damage in a log stream.
#include "tools/frame/RecordScanner.h"

#include "trace/Cipher.h"
#include "trace/Coding.h"
#include "trace/LogRecord.h"

namespace moxtrace::tools {

namespace {

// Walks the window as a state machine that reads record by record, searches byte by byte after
// damage, or has stopped. ReadRecord passes damage to BeginDamage, which notes where it began and
// starts Search; EndDamage turns the stretch into one event and goes back to reading or stops.
// Search leaves the record it finds in the window, so the next call frames and deciphers it again
// through ReadRecord. A kWaiting event consumes none of the undecided bytes, so the next call
// resumes at the same place.
ScanEvent Event(ScanEvent::Kind kind, uint64_t offset) {
  ScanEvent event;
  event.kind = kind;
  event.offset = offset;
  return event;
}

}  // namespace

RecordScanner::RecordScanner(std::FILE* file, const LogKey& key, bool strict,
                             uint64_t startOffset, std::string_view pending)
    : window_(file, kMaxRecordBytes, startOffset, pending),
      key_(key),
      strict_(strict),
      text_() {}

ScanEvent RecordScanner::Next(bool final) {
  switch (state_) {
    case State::kReading:
      return ReadRecord(final);
    case State::kSearching:
      return Search(final);
    case State::kStopped:
      break;
  }
  return Event(ScanEvent::Kind::kEnd, window_.offset());
}

uint32_t RecordScanner::PeekLength(std::size_t at) const {
  return trace::DecodeFixed32(window_.data() + at);
}

bool RecordScanner::Decipher(uint32_t length, std::size_t at) {
  // Goes in as the size of text_ and is kept as the text's length only on success.
  std::size_t textLength = sizeof text_;
  const trace::DecryptResult result =
      trace::DecryptRecord(window_.data() + at + kLengthFieldSize, length, key_.data(),
                           reinterpret_cast<uint8_t*>(text_), &textLength);
  if (result != trace::DecryptResult::kOk) {
    return false;
  }
  textLength_ = textLength;
  return true;
}

ScanEvent RecordScanner::Stop(ScanEvent event) {
  state_ = State::kStopped;
  return event;
}

ScanEvent RecordScanner::ReadError(std::size_t have) {
  ScanEvent event = Event(ScanEvent::Kind::kReadError, window_.offset() + have);
  event.error = window_.error();
  return Stop(event);
}

ScanEvent RecordScanner::ReadRecord(bool final) {
  const uint64_t offset = window_.offset();
  std::size_t have = window_.Fill(kLengthFieldSize);
  // Tested before the count, so that a failed read is not taken for the end of the stream.
  if (window_.error() != 0) {
    return ReadError(have);
  }
  if (have == 0) {
    return Event(ScanEvent::Kind::kEnd, offset);
  }
  if (have < kLengthFieldSize) {
    if (!final) {
      return Event(ScanEvent::Kind::kWaiting, offset);
    }
    return BeginDamage(final, false, 0);
  }
  const uint32_t length = PeekLength();
  if (!trace::IsPlausibleCipherLength(length)) {
    return BeginDamage(final, true, length);
  }

  // A plausible length keeps the size within the window's capacity, so a short Fill means that the
  // bytes are not there, not that the window is too small.
  const std::size_t size = kLengthFieldSize + length;
  have = window_.Fill(size);
  if (window_.error() != 0) {
    return ReadError(have);
  }
  if (have < size) {
    // A record still being written holds no whole record inside it; one
    // that does was torn, and what follows it need not wait for more.
    if (!final && !HoldsWholeRecord(have)) {
      return Event(ScanEvent::Kind::kWaiting, offset);
    }
    return BeginDamage(final, true, length);
  }
  if (!Decipher(length)) {
    return BeginDamage(final, true, length);
  }

  // The text has its own copy in text_, so the window can step on. Records are counted here and
  // not in Search, so one found after damage counts once.
  window_.Consume(size);
  ++records_;
  ScanEvent event = Event(ScanEvent::Kind::kRecord, offset);
  event.size = size;
  event.text = std::string_view(text_, textLength_);
  event.length = length;
  return event;
}

bool RecordScanner::HoldsWholeRecord(std::size_t have) {
  std::size_t at = 0;
  // The search starts at 1, since offset 0 is the unfinished record itself.
  return trace::FindRecord(
      std::string_view(reinterpret_cast<const char*>(window_.data()), have), 1, have,
      key_, &at);
}

ScanEvent RecordScanner::BeginDamage(bool final, bool lengthKnown, uint32_t length) {
  // Noted before any byte is consumed, since the damage event must start here.
  stretch_ = Stretch{window_.offset(), lengthKnown, length};
  if (strict_) {
    // The window holds what there is of the record; at the end of a final
    // stream that is all there will ever be.
    const bool cutByTheEnd =
        final && (!lengthKnown || (trace::IsPlausibleCipherLength(length) &&
                                   window_.available() < kLengthFieldSize + length));
    // With 30 bytes left of a record of 52, the event covers those 30 and ends the stream; a whole
    // record that does not decipher gives kStopped and size 0.
    return cutByTheEnd ? EndDamage(window_.offset() + window_.available(),
                                   ScanEvent::Resume::kEndOfStream)
                       : EndDamage(window_.offset(), ScanEvent::Resume::kStopped);
  }
  state_ = State::kSearching;
  // Steps off the start first: a torn record there would only make Search wait for its missing
  // bytes again.
  window_.Consume(1);
  return Search(final);
}

ScanEvent RecordScanner::Search(bool final) {
  // Each `continue` moves on by one byte through the loop's step; the returns skip that step and
  // keep the current candidate.
  for (;; window_.Consume(1)) {
    const std::size_t have = window_.Fill(kLengthFieldSize);
    if (window_.error() != 0) {
      return ReadError(have);
    }
    if (have < kLengthFieldSize) {
      if (!final) {
        return Event(ScanEvent::Kind::kWaiting, stretch_.start);
      }
      // The last bytes, three at most, are too few for a length field and belong to the stretch.
      return EndDamage(window_.offset() + have, ScanEvent::Resume::kEndOfStream);
    }
    const uint32_t length = PeekLength();
    if (!trace::IsPlausibleCipherLength(length)) {
      continue;
    }
    const std::size_t size = kLengthFieldSize + length;
    if (window_.Fill(size) < size) {
      if (window_.error() != 0) {
        continue;  // reported by the next Fill
      }
      if (!final) {
        return Event(ScanEvent::Kind::kWaiting, stretch_.start);
      }
      continue;  // a record cannot start here: too few bytes follow
    }
    if (!Decipher(length)) {
      continue;
    }
    // The record is handed out by the next call, as any other.
    return EndDamage(window_.offset(), ScanEvent::Resume::kNextRecord);
  }
}

ScanEvent RecordScanner::EndDamage(uint64_t end, ScanEvent::Resume resume) {
  ScanEvent event = Event(ScanEvent::Kind::kDamage, stretch_.start);
  event.size = end - stretch_.start;
  event.length = stretch_.length;
  event.resume = resume;
  // A stretch at 100 with length 48 claims 52 bytes. If the next record is found at 130, only 30
  // are there and it is cut short; if at 152, it was whole and does not decipher. A strict stop
  // has size 0, so it is kept out of that comparison.
  if (!stretch_.lengthKnown) {
    event.problem = ScanEvent::Problem::kCutShort;
    event.need = kLengthFieldSize;
  } else if (!trace::IsPlausibleCipherLength(stretch_.length)) {
    event.problem = ScanEvent::Problem::kBadLength;
  } else if (resume != ScanEvent::Resume::kStopped &&
             event.size < kLengthFieldSize + stretch_.length) {
    event.problem = ScanEvent::Problem::kCutShort;
    event.need = kLengthFieldSize + stretch_.length;
  } else {
    event.problem = ScanEvent::Problem::kDoesNotDecipher;
  }
  if (resume == ScanEvent::Resume::kNextRecord) {
    state_ = State::kReading;
    return event;
  }
  return Stop(event);
}

}  // namespace moxtrace::tools
