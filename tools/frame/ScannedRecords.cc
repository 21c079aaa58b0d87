// The scanner's events told to a RecordEvents, and its hand-back to the
// batches.
#include "tools/frame/RecordSource.h"

namespace moxtrace::tools {

// Pulls events from the scanner and passes records, damage and read errors to `events` until the
// data ends, a record is incomplete, or the batches can take over. handBack_ decides the last and
// is only ever cleared, so after strict damage or a read error the loop runs on to a plain kEnd.
SourceStop ScannedRecords::Read(bool final, RecordEvents& events) {
  bool progressed = false;
  for (;;) {
    const ScanEvent event = scanner_.Next(final);
    switch (event.kind) {
      case ScanEvent::Kind::kEnd: {
        SourceStop stop = HandBack(progressed);
        stop.atEnd = true;
        return stop;
      }
      case ScanEvent::Kind::kWaiting: {
        SourceStop stop;
        stop.kind = SourceStop::Kind::kWaiting;
        stop.offset = scanner_.offset();
        stop.progressed = progressed;
        return stop;
      }
      case ScanEvent::Kind::kRecord:
        progressed = true;
        events.Scanned(event);
        if (handBack_ && !scanner_.inDamage()) {
          return HandBack(progressed);
        }
        break;
      case ScanEvent::Kind::kDamage:
        progressed = true;
        handBack_ = handBack_ && !strict_;  // strict: the scanner has stopped
        events.Scanned(event);
        if (handBack_ && event.problem == ScanEvent::Problem::kWrongKey &&
            event.resume == ScanEvent::Resume::kFraming) {
          SourceStop stop = HandBack(progressed);
          // The run itself has been reported, so the walk handed over starts behind it with 0
          // records passed.
          stop.framing = FramingWalk{stop.offset, 0};
          return stop;
        }
        break;
      case ScanEvent::Kind::kReadError:
        progressed = true;
        handBack_ = false;
        events.Scanned(event);
        break;
    }
  }
}

// With final set, a search cannot wait: it ends in damage or a read error, and both leave the
// searching state, so the loop ends.
void ScannedRecords::EndDamage(RecordEvents& events) {
  while (scanner_.inDamage()) {
    const ScanEvent event = scanner_.Next(true);
    if (event.kind == ScanEvent::Kind::kDamage) {
      handBack_ = handBack_ && !strict_;
    } else if (event.kind == ScanEvent::Kind::kReadError) {
      handBack_ = false;
    }
    events.Scanned(event);
  }
}

// Without handBack_ the same stop is a kEnd, and no other reader takes up.
SourceStop ScannedRecords::HandBack(bool progressed) {
  SourceStop stop;
  stop.kind = handBack_ && !scanner_.inDamage() ? SourceStop::Kind::kHandOver
                                                : SourceStop::Kind::kEnd;
  stop.offset = scanner_.offset();
  stop.progressed = progressed;
  return stop;
}

}  // namespace moxtrace::tools
