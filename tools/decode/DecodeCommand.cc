// The decode loop over several files, once or following them as they grow.
#include "tools/decode/DecodeCommand.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/batch/BatchReader.h"
#include "tools/decipher/Implementations.h"
#include "tools/decode/Diagnostics.h"
#include "tools/decode/FileDecoder.h"
#include "tools/decode/FollowedLog.h"
#include "tools/decode/LeftRings.h"
#include "tools/decode/MergedFiles.h"
#include "tools/decode/ReadAhead.h"
#include "tools/decode/RotatedMembers.h"
#include "tools/input/LogFolder.h"
#include "tools/output/FlushOutput.h"
#include "tools/output/PlainFormat.h"
#include "tools/output/RecordPrinter.h"
#include "tools/parallel/WorkerPool.h"
#include "tools/record/ModuleNames.h"

namespace moxtrace::tools {
namespace {

// The inputs of one pass, in order: a file named on the command line, or
// a member of a rotated log, opened already (or a note in place of one
// that is missing).
struct Input {
  std::string name;
  std::FILE* stream = nullptr;  // owned until a decoder takes it
  std::string problem;          // why a member cannot be read
  std::string note;             // a gap in a rotated log's numbers
};

std::vector<Input> ListInputs(const DecodeOptions& options) {
  std::vector<Input> inputs;
  for (std::size_t index = 0; index < options.files.size(); ++index) {
    const std::string& name = options.files[index];
    if (const auto ring = options.ringRecords.find(index);
        ring != options.ringRecords.end()) {
      std::string problem;
      std::FILE* copy = OpenLeftRingRecords(ring->second, &problem);
      inputs.push_back({name, copy, std::move(problem), {}});
      continue;
    }
    if (!options.rotated || name == "-") {
      inputs.push_back({name, nullptr, {}, {}});
      continue;
    }
    const std::vector<OpenedMember> set = OpenRotatedSet(name);
    const bool none = std::none_of(set.begin(), set.end(), [](const OpenedMember& m) {
      return m.stream != nullptr || !m.problem.empty();
    });
    if (none) {
      inputs.push_back({name, nullptr, {}, {}});  // says why it cannot be read
      continue;
    }
    for (std::size_t i = 0; i < set.size(); ++i) {
      if (set[i].stream != nullptr || !set[i].problem.empty()) {
        inputs.push_back({set[i].name, set[i].stream, set[i].problem, {}});
        continue;
      }
      std::size_t last = i;
      while (last + 1 < set.size() && set[last + 1].stream == nullptr &&
             set[last + 1].problem.empty()) {
        ++last;
      }
      inputs.push_back({set[i].name, nullptr, {}, RotatedGapNote(set, i, last)});
      i = last;
    }
  }
  return inputs;
}

// One pass over the files, each read to its end, the next ones read ahead.
int DecodeOnce(const DecodeOptions& options, RecordPrinter& printer,
               Diagnostics& diagnostics, batch::BatchPipeline& pipeline, std::FILE* out) {
  std::vector<Input> inputs = ListInputs(options);
  std::vector<std::string> names;
  std::vector<std::FILE*> opened;
  for (const Input& input : inputs) {
    names.push_back(input.note.empty() && input.problem.empty() ? input.name : "");
    opened.push_back(input.stream);
  }
  int status = kExitOk;
  ReadAhead ahead(names, opened, pipeline);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    Input& input = inputs[i];
    if (!input.note.empty()) {
      diagnostics.Note(input.note);
      continue;
    }
    ahead.Start(i);
    FileDecoder decoder(input.name, options, printer, diagnostics, pipeline, out);
    if (!input.problem.empty()) {
      decoder.Say(kExitFailure, input.problem);
    } else if (ReadAhead::File* file = ahead.Take(i)) {
      decoder.OpenReadAhead(file->stream, file->chunks);
      opened[i] = input.stream = nullptr;  // the decoder's now
      decoder.Drain(/*final=*/true);
      decoder.Finish();
      ahead.Done(i);
    } else if (input.stream != nullptr) {
      decoder.OpenStream(input.stream, /*mayGrow=*/false);
      opened[i] = input.stream = nullptr;
      decoder.Drain(/*final=*/true);
      decoder.Finish();
    } else if (decoder.Open()) {
      decoder.Drain(/*final=*/true);
      decoder.Finish();
    }
    diagnostics.progress().Clear();
    status = std::max(status, decoder.status());
  }
  return status;
}

// The files followed as they grow, until *options.stop is set.
int Follow(const DecodeOptions& options, RecordPrinter& printer, Diagnostics& diagnostics,
           batch::BatchPipeline& pipeline, std::FILE* out) {
  std::vector<std::unique_ptr<FollowedLog>> logs;
  int ringStatus = kExitOk;
  for (std::size_t index = 0; index < options.files.size(); ++index) {
    const std::string& name = options.files[index];
    if (const auto ring = options.ringRecords.find(index);
        ring != options.ringRecords.end()) {
      // A left ring's records are read once, right after what its log holds
      // now: they do not grow, and the library appends them on its next open.
      if (!logs.empty()) {
        (void)logs.back()->Drain();
      }
      FileDecoder decoder(name, options, printer, diagnostics, pipeline, out);
      std::string problem;
      if (std::FILE* copy = OpenLeftRingRecords(ring->second, &problem)) {
        decoder.OpenStream(copy, /*mayGrow=*/false);
        decoder.Drain(/*final=*/true);
        decoder.Finish();
      } else {
        decoder.Say(kExitFailure, problem);
      }
      ringStatus = std::max(ringStatus, decoder.status());
      continue;
    }
    logs.push_back(std::make_unique<FollowedLog>(name, options, printer, diagnostics,
                                                 pipeline, out));
    logs.back()->Start(options.rotated && name != "-" ? OpenRotatedSet(name)
                                                      : std::vector<OpenedMember>{});
  }
  // With nothing that can grow (every file missing, or only standard
  // input), one pass reads all there is.
  const bool anyFollowed = std::any_of(logs.begin(), logs.end(),
                                       [](const auto& log) { return log->followed(); });
  while (options.stop == nullptr || !*options.stop) {
    bool progressed = false;
    for (auto& log : logs) {
      progressed |= log->Drain();
    }
    // Records are shown as they land, not when a buffer fills.
    (void)std::fflush(out);
    if (!anyFollowed) {
      break;
    }
    // Only a file read as far as it goes is checked for truncation or a
    // move: a busy file is never left in the middle.
    if (!progressed) {
      for (auto& log : logs) {
        progressed |= log->Recheck();
      }
    }
    if (!progressed) {
      if (options.poll) {
        options.poll();
      } else {
        std::this_thread::sleep_for(options.pollInterval);
      }
    }
  }
  int status = ringStatus;
  for (auto& log : logs) {
    log->Finish();
    status = std::max(status, log->status());
  }
  return status;
}

// Whether --module keeps `file`: its base name (without a rotated
// member's ".N"), that name without its extension, or its module's name,
// in any case.
bool KeepsModule(const std::vector<std::string>& modules, const std::string& file) {
  if (modules.empty()) {
    return true;
  }
  std::string base = std::filesystem::u8path(file).filename().u8string();
  const std::size_t n = base.size();
  if (n >= 3 && base[n - 2] == '.' && base[n - 1] >= '1' && base[n - 1] <= '9') {
    base.resize(n - 2);
  }
  const std::string stem = std::filesystem::u8path(base).stem().u8string();
  const std::optional<std::string_view> module = ModuleForFileName(file);
  const auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) ==
                    std::tolower(static_cast<unsigned char>(y));
           });
  };
  return std::any_of(modules.begin(), modules.end(), [&](const std::string& name) {
    return same(name, base) || same(name, stem) || (module && same(name, *module));
  });
}

}  // namespace

int DecodeFiles(const DecodeOptions& options, std::FILE* out, std::FILE* err) {
  std::string error;
  batch::BatchSettings settings;
  settings.implementation = decipher::ChooseImplementationFromEnvironment(&error);
  if (settings.implementation == nullptr) {
    (void)std::fprintf(err, "moxlog: %s\n", error.c_str());
    return kExitFailure;
  }
  settings.key = decipher::MakeKeyWords(options.key);
  const output::PlainFormat plain;
  const output::RecordFormat& format =
      options.format != nullptr ? *options.format : plain;
  settings.format = &format;
  settings.filter = options.filter.AcceptsAll() ? nullptr : &options.filter;
  settings.capacity = kMaxTraceLine;
  // More threads than cores only cost memory (three batches each); a few
  // hundred is plenty for any machine and keeps a typing slip harmless.
  constexpr unsigned kMostThreads = 256;
  const unsigned threads = std::min(
      kMostThreads,
      options.threads != 0 ? options.threads : parallel::WorkerPool::DefaultThreads());
  batch::BatchPipeline pipeline(settings, threads);

  RecordPrinter printer(out, format);
  // Progress makes sense for one pass over files, not for following them.
  Diagnostics diagnostics(err, options.showProgress && !options.follow,
                          options.jsonMessages);
  // A folder stands for its logs; its files that are no log are named once.
  const input::ExpandedInputs expanded =
      input::ExpandFolders(options.files, options.rotated);
  int status = kExitOk;
  for (const auto& passed : expanded.passedOver) {
    diagnostics.Say(passed.file, passed.reason);
  }
  for (const std::string& folder : expanded.foldersWithoutLog) {
    diagnostics.Say(folder, "no log in this folder");
    status = kExitFailure;
  }
  DecodeOptions run = options;
  run.files.clear();
  run.ringRecords.clear();
  for (const std::string& file : expanded.files) {
    if (!KeepsModule(options.modules, file)) {
      continue;
    }
    run.files.push_back(file);
    if (file == "-") {
      continue;
    }
    // A log whose queued writer was killed has records in a ring: named,
    // and with --rings read after the log, in the log's name.
    for (LeftRingRecords& ring : FindLeftRings(file)) {
      if (!options.rings) {
        diagnostics.Say(file, "a killed process left records for it in the ring " +
                                  ring.name + "; --rings reads them");
        continue;
      }
      diagnostics.Say(file, "reading the records it left in the ring " + ring.name);
      run.ringRecords.emplace(run.files.size(), std::move(ring.records));
      run.files.push_back(file);
    }
  }
  // A name that keeps nothing is a slip (a module misspelt, the wrong
  // folder): said, with a status that no script takes for a clean read.
  if (!options.modules.empty() && run.files.empty() && !expanded.files.empty()) {
    std::string names;
    for (const std::string& name : options.modules) {
      names += (names.empty() ? "" : ", ") + name;
    }
    diagnostics.Note("--module " + names +
                     ": no log given matches (by its file name, that name without "
                     "its extension, or its module)");
    return kExitFailure;
  }
  if (run.merge) {
    status =
        std::max(status, DecodeMerged(run, settings, pipeline.pool(), diagnostics, out));
    if (!FlushOutput(out, err)) {
      status = kExitFailure;
    }
    return status;
  }
  status =
      std::max(status, run.follow ? Follow(run, printer, diagnostics, pipeline, out)
                                  : DecodeOnce(run, printer, diagnostics, pipeline, out));
  if (!FlushOutput(out, err)) {
    status = kExitFailure;
  }
  return status;
}

}  // namespace moxtrace::tools
