// Framing, deciphering and resynchronisation of a log stream.
#include "tools/RecordScanner.h"

#include "trace/Cipher.h"

namespace moxtrace::tools {

namespace {

ScanEvent Event(ScanEvent::Kind kind, uint64_t offset) {
  ScanEvent event;
  event.kind = kind;
  event.offset = offset;
  return event;
}

}  // namespace

// The window is sized for the largest record, so that a whole one can be looked at before any of
// it is consumed.
RecordScanner::RecordScanner(std::FILE* file, const LogKey& key, bool resync)
    : window_(file, kMaxRecordBytes), key_(key), resync_(resync), text_() {}

// Each call gives one event, and the state kept between calls decides how to go on. Once stopped,
// every further call gives kEnd.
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

// The caller must have filled the length field first. Bytes 2c 01 00 00 give 300. The casts come
// before the shifts because a byte shifted by 24 as a signed int could overflow.
uint32_t RecordScanner::PeekLength() const {
  const uint8_t* p = window_.data();
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool RecordScanner::Decipher(uint32_t length) {
  // Goes in as the room in text_ and comes back as the length of the text.
  std::size_t textLength = sizeof text_;
  const trace::DecryptResult result =
      trace::DecryptRecord(window_.data() + kLengthFieldSize, length, key_.data(),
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

// Fills the window with the length field, then with the whole record, and consumes it only after
// it has deciphered. Every earlier return leaves the position at the record's start, except that
// damage with resync moves one byte on.
ScanEvent RecordScanner::ReadRecord(bool final) {
  const uint64_t offset = window_.offset();
  std::size_t have = window_.Fill(kLengthFieldSize);
  if (window_.error() != 0) {
    ScanEvent event = Event(ScanEvent::Kind::kReadError, window_.offset() + have);
    event.error = window_.error();
    return Stop(event);
  }
  // Ending at a record boundary does not stop the scanner, so a later call goes on if the file has
  // grown.
  if (have == 0) {
    return Event(ScanEvent::Kind::kEnd, offset);
  }
  if (have < kLengthFieldSize) {
    // Nothing has been consumed, so the next call reads the length field again from the same
    // offset.
    if (!final) {
      return Event(ScanEvent::Kind::kWaiting, offset);
    }
    ScanEvent event = Event(ScanEvent::Kind::kTruncated, offset);
    event.have = have;
    event.need = kLengthFieldSize;
    return Stop(event);
  }
  const uint32_t length = PeekLength();
  // Must come before the size is used: the length is raw input, and this check keeps the request
  // within what the window was sized for.
  if (!trace::IsPlausibleCipherLength(length)) {
    return Damaged(ScanEvent::Damage::kBadLength, length);
  }

  const std::size_t size = kLengthFieldSize + length;
  have = window_.Fill(size);
  if (window_.error() != 0) {
    ScanEvent event = Event(ScanEvent::Kind::kReadError, window_.offset() + have);
    event.error = window_.error();
    return Stop(event);
  }
  if (have < size) {
    if (!final) {
      return Event(ScanEvent::Kind::kWaiting, offset);
    }
    ScanEvent event = Event(ScanEvent::Kind::kTruncated, offset);
    event.have = have;
    event.need = size;
    event.length = length;
    return Stop(event);
  }
  if (!Decipher(length)) {
    return Damaged(ScanEvent::Damage::kDoesNotDecipher, length);
  }

  // The text has been deciphered into text_, so the window can move on; the view in the event
  // holds until text_ is next overwritten.
  window_.Consume(size);
  ++records_;
  ScanEvent event = Event(ScanEvent::Kind::kRecord, offset);
  event.text = std::string_view(text_, textLength_);
  event.length = length;
  return event;
}

ScanEvent RecordScanner::Damaged(ScanEvent::Damage damage, uint32_t length) {
  ScanEvent event = Event(ScanEvent::Kind::kDamaged, window_.offset());
  event.damage = damage;
  event.length = length;
  if (!resync_) {
    return Stop(event);
  }
  // The search starts one byte after the damaged record's start, since trying the same position
  // again would fail the same way. The bad length is not used to jump ahead, as it may itself be
  // the damage.
  state_ = State::kSearching;
  searchStart_ = window_.offset();
  window_.Consume(1);
  return event;
}

// Tries each offset in turn as the start of a record. A plausible length alone occurs by chance in
// ciphertext, so the record must also decipher.
ScanEvent RecordScanner::Search(bool final) {
  for (;; window_.Consume(1)) {
    const std::size_t have = window_.Fill(kLengthFieldSize);
    if (window_.error() != 0) {
      ScanEvent event = Event(ScanEvent::Kind::kReadError, window_.offset() + have);
      event.error = window_.error();
      return Stop(event);
    }
    if (have < kLengthFieldSize) {
      if (!final) {
        return Event(ScanEvent::Kind::kWaiting, window_.offset());
      }
      // Reports where the damage began, not where the search gave up.
      return Stop(Event(ScanEvent::Kind::kLost, searchStart_));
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
      // The state stays kSearching, so the next call tries this same offset again once more bytes
      // may have arrived.
      if (!final) {
        return Event(ScanEvent::Kind::kWaiting, window_.offset());
      }
      continue;  // a record cannot start here: too few bytes follow
    }
    if (!Decipher(length)) {
      continue;
    }
    // The record is handed out by the next call, as any other.
    state_ = State::kReading;
    // Nothing is consumed here: ReadRecord deciphers the record again and counts it once. With
    // damage at 100 and a record at 140, `offset` is 140 and `skipped` is 40.
    ScanEvent event = Event(ScanEvent::Kind::kResynced, window_.offset());
    event.skipped = window_.offset() - searchStart_;
    return event;
  }
}

}  // namespace moxtrace::tools
