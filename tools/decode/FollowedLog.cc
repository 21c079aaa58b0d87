// Following a log across moves and rotations, by the identity of its files.
#include "tools/decode/FollowedLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/FileState.h"
#include "platform/StreamFiles.h"
#include "tools/message/FormatText.h"

namespace moxtrace::tools {

FollowedLog::FollowedLog(std::string name, const DecodeOptions& options,
                         RecordPrinter& printer, Diagnostics& diagnostics,
                         batch::BatchPipeline& pipeline, std::FILE* out)
    : name_(std::move(name)),
      options_(options),
      printer_(printer),
      diagnostics_(diagnostics),
      pipeline_(pipeline),
      out_(out) {}

FollowedLog::~FollowedLog() {
  decoder_.reset();
  for (std::deque<Member>* members : {&queue_}) {
    for (Member& member : *members) {
      input::CloseInput(member.stream);
    }
  }
  for (Member& member : done_) {
    input::CloseInput(member.stream);
  }
}

void FollowedLog::Start(std::vector<OpenedMember> set) {
  if (name_ == "-") {
    decoder_ = std::make_unique<FileDecoder>(name_, options_, printer_, diagnostics_,
                                             pipeline_, out_);
    (void)decoder_->Open();  // standard input is read to its end only
    return;
  }
  if (set.empty()) {
    // The files there before NAME are not to be read: held as read.
    for (int n = kMostRotatedFiles; n >= 1; --n) {
      Member member;
      member.name = name_ + '.' + static_cast<char>('0' + n);
      member.stream = platform::OpenSharedForReading(member.name);
      const std::optional<platform::FileState> state =
          member.stream != nullptr ? platform::OpenFileState(member.stream)
                                   : std::nullopt;
      if (!state) {
        input::CloseInput(member.stream);
        continue;
      }
      member.identity = state->identity;
      Remember(std::move(member));
    }
    decoder_ = std::make_unique<FileDecoder>(name_, options_, printer_, diagnostics_,
                                             pipeline_, out_);
    if (!decoder_->Open()) {
      status_ = decoder_->status();
      decoder_.reset();
      return;  // a name that cannot be read at the start is not followed
    }
    current_.name = name_;
    if (const auto state = platform::OpenFileState(decoder_->stream())) {
      current_.identity = state->identity;
    }
    followed_ = true;
    return;
  }
  // A run of missing members is one gap, said once at its place.
  for (std::size_t i = 0; i < set.size(); ++i) {
    OpenedMember& opened = set[i];
    Member member;
    member.name = opened.name;
    member.stream = opened.stream;
    member.identity = opened.identity;
    member.problem = opened.problem;
    if (member.stream == nullptr && member.problem.empty()) {
      std::size_t last = i;
      while (last + 1 < set.size() && set[last + 1].stream == nullptr &&
             set[last + 1].problem.empty()) {
        ++last;
      }
      member.note = RotatedGapNote(set, i, last);
      i = last;
    }
    queue_.push_back(std::move(member));
  }
  followed_ = true;
  if (!StartNext()) {
    waitingForName_ = true;
  }
}

bool FollowedLog::Drain() { return decoder_ && decoder_->Drain(!followed_); }

bool FollowedLog::Recheck() {
  if (!followed_) {
    return false;
  }
  Scan();
  if (!decoder_) {
    if (!StartNext()) {
      return false;
    }
    if (waitingForName_) {
      decoder_->Say(kExitOk, "appeared again; following the new file");
      waitingForName_ = false;
    }
    return true;
  }
  if (!decoder_->isOpen()) {
    return false;  // it could not be read again from its start
  }
  if (atName_ && *atName_ == current_.identity) {
    const std::optional<platform::FileState> open =
        platform::OpenFileState(decoder_->stream());
    if (open && open->size < decoder_->BytesRead()) {
      (void)decoder_->StartOver();
      return true;
    }
    return false;
  }
  // Moved or removed: done once it has been still for a while, since a
  // writer that has not looked at the path since may still append to it.
  if (!current_.stillSince || Now() - *current_.stillSince < kStillAfterMove) {
    return false;
  }
  decoder_->ReadToTheEnd();
  // A file rotated away is still in the set, and its successor begins with
  // the rotation's record: only a file replaced or removed is told of.
  if (current_.name == name_ && !rotatedAway_) {
    if (!queue_.empty()) {
      decoder_->Say(kExitOk, "replaced; following the new file");
    } else if (!atName_) {
      decoder_->Say(kExitOk, "removed; waiting for it to appear again");
    } else {
      decoder_->Say(kExitOk, FormatText("replaced, but the new file cannot be opened: %s",
                                        std::strerror(nameOpenError_)));
    }
  }
  FinishCurrent();
  if (!StartNext()) {
    waitingForName_ = true;
  }
  return true;
}

void FollowedLog::Finish() {
  if (decoder_) {
    decoder_->Finish();
  }
}

int FollowedLog::status() const {
  return std::max(status_, decoder_ ? decoder_->status() : kExitOk);
}

FollowedLog::Clock::time_point FollowedLog::Now() const {
  return options_.clock ? options_.clock() : Clock::now();
}

void FollowedLog::Say(const std::string& name, int status, const std::string& text) {
  status_ = std::max(status_, status);
  diagnostics_.Say(name, text);
}

// Looks at every name of the set: opens the files not seen before (in the
// order of the set, oldest first, so after the ones queued already), lets go
// of read files that no name holds any more, and notes which files stand
// still away from NAME.
void FollowedLog::Scan() {
  std::vector<std::pair<std::string, platform::FileState>> present;
  for (int n = kMostRotatedFiles; n >= 0; --n) {
    std::string path = n == 0 ? name_ : name_ + '.' + static_cast<char>('0' + n);
    if (const std::optional<platform::FileState> state = platform::PathState(path)) {
      present.emplace_back(std::move(path), *state);
    }
  }
  const auto held = [&present](const platform::FileIdentity& identity) {
    return std::any_of(present.begin(), present.end(), [&identity](const auto& p) {
      return p.second.identity == identity;
    });
  };
  done_.erase(std::remove_if(done_.begin(), done_.end(),
                             [&held](Member& member) {
                               if (held(member.identity)) {
                                 return false;
                               }
                               input::CloseInput(member.stream);
                               return true;
                             }),
              done_.end());
  rotatedAway_ = std::any_of(present.begin(), present.end(), [this](const auto& p) {
    return p.first != name_ && p.second.identity == current_.identity;
  });
  atName_.reset();
  if (!present.empty() && present.back().first == name_) {
    atName_ = present.back().second.identity;
  }
  nameOpenError_ = 0;
  for (const auto& [path, state] : present) {
    if (Known(state.identity)) {
      continue;
    }
    std::FILE* stream = platform::OpenSharedForReading(path);
    if (stream == nullptr) {
      if (path == name_) {
        nameOpenError_ = errno;
      }
      continue;
    }
    const std::optional<platform::FileState> opened = platform::OpenFileState(stream);
    if (!opened || opened->identity != state.identity) {
      input::CloseInput(stream);  // moved meanwhile: the next look finds it
      continue;
    }
    Member member;
    member.name = path;
    member.stream = stream;
    member.identity = state.identity;
    queue_.push_back(std::move(member));
  }
  const Clock::time_point now = Now();
  if (decoder_ && decoder_->isOpen()) {
    current_.stream = decoder_->stream();
    Track(current_, now);
  }
  for (Member& member : queue_) {
    if (member.stream != nullptr) {
      Track(member, now);
    }
  }
}

void FollowedLog::Track(Member& member, Clock::time_point now) {
  if (atName_ && *atName_ == member.identity) {
    member.stillSince.reset();
    return;
  }
  const std::optional<platform::FileState> state = platform::OpenFileState(member.stream);
  const uint64_t size = state ? state->size : member.size;
  if (!member.stillSince || size != member.size) {
    member.stillSince = now;
    member.size = size;
  }
}

bool FollowedLog::Known(const platform::FileIdentity& identity) const {
  const auto queued = [&identity](const Member& member) {
    return member.stream != nullptr && member.identity == identity;
  };
  const auto read = [&identity](const Member& member) {
    return member.identity == identity;
  };
  return (decoder_ && decoder_->isOpen() && current_.identity == identity) ||
         std::any_of(queue_.begin(), queue_.end(), queued) ||
         std::any_of(done_.begin(), done_.end(), read);
}

// A file read, or not to be read, is held open while a name of the set holds
// it, so that no new file can take its identity meanwhile; where a removed
// file that is held keeps its name, only its identity is kept.
void FollowedLog::Remember(Member member) {
  if (platform::kRemovedFileKeepsItsName) {
    input::CloseInput(member.stream);
    member.stream = nullptr;
  }
  done_.push_back(std::move(member));
}

bool FollowedLog::StartNext() {
  while (!queue_.empty()) {
    Member member = std::move(queue_.front());
    queue_.pop_front();
    if (member.stream == nullptr) {
      if (!member.problem.empty()) {
        Say(member.name, kExitFailure, member.problem);
      } else {
        diagnostics_.Note(member.note);
      }
      continue;
    }
    decoder_ = std::make_unique<FileDecoder>(member.name, options_, printer_,
                                             diagnostics_, pipeline_, out_);
    decoder_->OpenStream(member.stream, /*mayGrow=*/true);
    current_ = std::move(member);
    return true;
  }
  return false;
}

void FollowedLog::FinishCurrent() {
  status_ = std::max(status_, decoder_->status());
  current_.stream = decoder_->Release(&current_.buffer);
  decoder_.reset();
  Remember(std::move(current_));
  current_ = Member{};
}

}  // namespace moxtrace::tools
