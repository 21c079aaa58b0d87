// Framing, deciphering and the search past damage in a log stream.
#include "tools/frame/RecordScanner.h"

#include "trace/Cipher.h"
#include "trace/Coding.h"
#include "trace/LogRecord.h"

namespace moxtrace::tools {

namespace {

// Walks the stream as a state machine that yields one event per call of Next. ReadRecord takes the
// record at the front of the window. A record that fails goes to BeginDamage, which notes it in
// stretch_ and then stops (strict), leaves Frame to walk on by the length fields, or lets Search
// try byte after byte. EndDamage closes the stretch and sets the state for the following call. All
// of them share window_, whose offset moves only by Consume, so a call that returns kWaiting
// resumes at the same place.
ScanEvent Event(ScanEvent::Kind kind, uint64_t offset) {
  ScanEvent event;
  event.kind = kind;
  event.offset = offset;
  return event;
}

}  // namespace

// StartsWrongKeyRun looks at kWrongKeyRun records before it consumes any, so the window must hold
// that many of the largest size at once.
RecordScanner::RecordScanner(std::FILE* file, const LogKey& key, bool strict,
                             uint64_t startOffset, std::string_view pending)
    : window_(file, kWrongKeyRun * kMaxRecordBytes, startOffset, pending),
      key_(key),
      strict_(strict),
      text_() {}

ScanEvent RecordScanner::Next(bool final) {
  switch (state_) {
    case State::kReading:
      return ReadRecord(final);
    case State::kSearching:
      return Search(final);
    case State::kFraming:
      return Frame(final);
    case State::kStopped:
      break;
  }
  return Event(ScanEvent::Kind::kEnd, window_.offset());
}

uint32_t RecordScanner::PeekLength(std::size_t at) const {
  return trace::DecodeFixed32(window_.data() + at);
}

// The trial deciphers of the searches use text_ as well, which is why an event's text lasts only
// until the next call. textLength_ changes only on success.
bool RecordScanner::Decipher(uint32_t length, std::size_t at) {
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

// Next never leaves kStopped by itself: after this event each call gives kEnd.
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
  // Checked before the byte count, since a failed read also comes back short and would pass for
  // the end of the stream.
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
  // Checked before the Fill below, so that a damaged field, which can claim up to 4 GiB, never
  // sets how much is asked of the window.
  if (!trace::IsPlausibleCipherLength(length)) {
    return BeginDamage(final, true, length);
  }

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

  window_.Consume(size);
  ++records_;
  ScanEvent event = Event(ScanEvent::Kind::kRecord, offset);
  event.size = size;
  event.text = std::string_view(text_, textLength_);
  event.length = length;
  return event;
}

// The search starts at byte 1, as byte 0 is the unfinished record itself. The place found is
// dropped: only its existence decides between waiting and damage, and Search finds it again.
bool RecordScanner::HoldsWholeRecord(std::size_t have) {
  std::size_t at = 0;
  return trace::FindRecord(
      std::string_view(reinterpret_cast<const char*>(window_.data()), have), 1, have,
      key_, &at);
}

ScanEvent RecordScanner::BeginDamage(bool final, bool lengthKnown, uint32_t length) {
  stretch_ = Stretch{window_.offset(), lengthKnown, length};
  if (strict_) {
    // The window holds what there is of the record; at the end of a final
    // stream that is all there will ever be.
    const bool cutByTheEnd =
        final && (!lengthKnown || (trace::IsPlausibleCipherLength(length) &&
                                   window_.available() < kLengthFieldSize + length));
    return cutByTheEnd ? EndDamage(window_.offset() + window_.available(),
                                   ScanEvent::Resume::kEndOfStream)
                       : EndDamage(window_.offset(), ScanEvent::Resume::kStopped);
  }
  std::size_t run = 0;
  if (lengthKnown && StartsWrongKeyRun(&run)) {
    window_.Consume(run);
    state_ = State::kFraming;
    ScanEvent event = Event(ScanEvent::Kind::kDamage, stretch_.start);
    event.size = run;
    event.length = length;
    event.problem = ScanEvent::Problem::kWrongKey;
    event.resume = ScanEvent::Resume::kFraming;
    event.records = kWrongKeyRun;
    // The run is already reported, so the walk starts a new, empty stretch behind it. Frame tells
    // by start == offset that nothing has been passed yet.
    stretch_ = Stretch{window_.offset(), true, 0, 0};
    return event;
  }
  state_ = State::kSearching;
  // The stretch's first offset has just failed; the search begins one byte on.
  window_.Consume(1);
  return Search(final);
}

// Consumes nothing, so that on false the search still has every byte. Plausible lengths of 32, 48,
// 32 and 64 move `at` to 36, 88, 124 and 192, and 192 is the size given. Too few bytes, or one
// record that deciphers, mean no run.
bool RecordScanner::StartsWrongKeyRun(std::size_t* size) {
  std::size_t at = 0;
  for (int i = 0; i < kWrongKeyRun; ++i) {
    if (window_.Fill(at + kLengthFieldSize) < at + kLengthFieldSize) {
      return false;
    }
    const uint32_t length = PeekLength(at);
    const std::size_t end = at + kLengthFieldSize + length;
    if (!trace::IsPlausibleCipherLength(length) || window_.Fill(end) < end ||
        Decipher(length, at)) {
      return false;
    }
    at = end;
  }
  *size = at;
  return true;
}

// The walk by the framing after a run of another key's records: one try per
// record, to the next that deciphers, the end, or a break in the framing.
ScanEvent RecordScanner::Frame(bool final) {
  for (;;) {
    const std::size_t have = window_.Fill(kLengthFieldSize);
    if (window_.error() != 0) {
      return ReadError(have);
    }
    const uint64_t here = window_.offset();
    const bool empty = here == stretch_.start;
    if (have == 0) {
      if (!final) {
        // Without passed records the walk stands at a clean boundary, which is kEnd; otherwise a
        // stretch is open and its start is given. The state stays kFraming, so a grown stream is
        // walked on from here.
        return empty ? Event(ScanEvent::Kind::kEnd, here)
                     : Event(ScanEvent::Kind::kWaiting, stretch_.start);
      }
      if (empty) {
        state_ = State::kReading;
        return Event(ScanEvent::Kind::kEnd, here);
      }
      return EndDamage(here, ScanEvent::Resume::kEndOfStream);
    }
    if (have < kLengthFieldSize && !final) {
      return Event(ScanEvent::Kind::kWaiting, empty ? here : stretch_.start);
    }
    // Fewer than four bytes cannot be peeked at; the 0 is a filler, and `whole` is false whatever
    // it says.
    const uint32_t length = have < kLengthFieldSize ? 0 : PeekLength();
    const std::size_t size = kLengthFieldSize + length;
    const bool whole = have >= kLengthFieldSize &&
                       trace::IsPlausibleCipherLength(length) &&
                       window_.Fill(size) >= size;
    if (window_.error() != 0) {
      return ReadError(window_.available());
    }
    if (!whole && !final && have >= kLengthFieldSize &&
        trace::IsPlausibleCipherLength(length)) {
      return Event(ScanEvent::Kind::kWaiting, stretch_.start);  // still being written
    }
    if (whole && !Decipher(length)) {
      window_.Consume(size);
      ++stretch_.framed;
      continue;
    }
    if (whole) {
      // A record under this key again: it is handed out next, as any other.
      if (empty) {
        // Going through EndDamage here would report a stretch of 0 bytes.
        state_ = State::kReading;
        return ReadRecord(final);
      }
      return EndDamage(here, ScanEvent::Resume::kNextRecord);
    }
    // The framing breaks here: the stretch goes on as ordinary damage, which
    // the search ends; it keeps the records walked before.
    const uint64_t framed = stretch_.framed;
    const uint64_t start = empty ? here : stretch_.start;
    stretch_ = Stretch{start, have >= kLengthFieldSize, length, framed};
    if (empty) {
      state_ = State::kReading;
      return BeginDamage(final, have >= kLengthFieldSize, length);
    }
    // Must come before EndDamage runs, which calls any stretch that ends in kFraming kWrongKey.
    state_ = State::kSearching;
    window_.Consume(1);
    return Search(final);
  }
}

// Each `continue` moves on one byte, and only a plausible length costs a decipher.
ScanEvent RecordScanner::Search(bool final) {
  for (;; window_.Consume(1)) {
    const std::size_t have = window_.Fill(kLengthFieldSize);
    if (window_.error() != 0) {
      return ReadError(have);
    }
    if (have < kLengthFieldSize) {
      if (!final) {
        return Event(ScanEvent::Kind::kWaiting, stretch_.start);
      }
      // The last one to three bytes cannot start a record and are counted into the stretch.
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
        // More bytes may complete a record here, so this offset is kept and tried again.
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

// The order of the tests matters: the state tells a wrong key first, and `length` counts only when
// known. If a record claims 96 bytes and the next is found 40 bytes after its start, 40 < 100
// gives kCutShort with need 100; found at 100, it gives kDoesNotDecipher. kStopped is kept out of
// that test because its size of 0 would always look short.
ScanEvent RecordScanner::EndDamage(uint64_t end, ScanEvent::Resume resume) {
  ScanEvent event = Event(ScanEvent::Kind::kDamage, stretch_.start);
  event.size = end - stretch_.start;
  event.length = stretch_.length;
  event.resume = resume;
  event.records = stretch_.framed;
  if (state_ == State::kFraming) {
    event.problem = ScanEvent::Problem::kWrongKey;
  } else if (!stretch_.lengthKnown) {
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
  // The window already stands at the record found, so plain reading picks it up. Any other end is
  // final.
  if (resume == ScanEvent::Resume::kNextRecord) {
    state_ = State::kReading;
    return event;
  }
  return Stop(event);
}

}  // namespace moxtrace::tools
