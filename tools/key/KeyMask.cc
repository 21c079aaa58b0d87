// Masking keys in moxlog's messages.
#include "tools/key/KeyMask.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "tools/key/KeySource.h"

namespace moxtrace::tools {
namespace {

constexpr std::string_view kKeyOption = "--key";
constexpr std::string_view kKeyFileOption = "--key-file";

bool IsHex(char c) { return trace::HexDigitValue(c) >= 0; }

// White space that may stand between the digits of a key in one line.
bool IsRunSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// A run of hex digits in a text: [begin, end) starts and ends with a digit.
// Its groups are the parts between spaces.
struct Run {
  struct Group {
    std::size_t begin;  // in the text
    std::size_t end;
    std::size_t digitsEnd;  // in `digits`, after this group
  };
  std::size_t begin;
  std::size_t end;
  std::string digits;  // lower case, without the spaces
  std::vector<Group> groups;
};

// The run that starts at `begin`, which holds a hex digit.
Run RunAt(std::string_view text, std::size_t begin) {
  static constexpr char kDigits[] = "0123456789abcdef";
  Run run{begin, begin, {}, {}};
  bool inGroup = false;
  for (std::size_t i = begin; i < text.size(); ++i) {
    const int value = trace::HexDigitValue(text[i]);
    if (value < 0 && !IsRunSpace(text[i])) {
      break;
    }
    if (value < 0) {
      inGroup = false;
      continue;
    }
    if (!inGroup) {
      run.groups.push_back({i, i, 0});
      inGroup = true;
    }
    run.digits += kDigits[value];
    run.groups.back().end = i + 1;
    run.groups.back().digitsEnd = run.digits.size();
    run.end = i + 1;
  }
  return run;
}

// Calls `use` for every run in `text`.
template <typename Use>
void ForEachRun(std::string_view text, Use use) {
  for (std::size_t i = 0; i < text.size();) {
    if (!IsHex(text[i])) {
      ++i;
      continue;
    }
    Run run = RunAt(text, i);
    i = run.end;
    use(std::move(run));
  }
}

// A group this short at either end of a masked run is a word of the
// message ("a", "and", "id") unless it holds digits of a known key.
constexpr std::size_t kWordDigits = 3;

}  // namespace

void KeyMask::AddKey(const trace::LogKey& key) {
  const std::lock_guard<std::mutex> hold(*lock_);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string digits;
  for (const uint8_t byte : key) {
    digits += kDigits[byte >> 4];
    digits += kDigits[byte & 15];
  }
  digits_.push_back(std::move(digits));
}

void KeyMask::AddKeyText(std::string_view text) {
  const std::lock_guard<std::mutex> hold(*lock_);
  if (text.size() >= kFragment) {
    literals_.emplace_back(text);
    std::sort(
        literals_.begin(), literals_.end(),
        [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  }
  ForEachRun(text, [this](Run run) {
    if (run.digits.size() >= kFragment) {
      digits_.push_back(std::move(run.digits));
    }
  });
}

void KeyMask::AddArgument(std::string_view text) {
  const std::lock_guard<std::mutex> hold(*lock_);
  ForEachRun(text, [this](Run run) {
    if (run.digits.size() >= kKeyDigits) {
      digits_.push_back(std::move(run.digits));
    }
  });
}

std::vector<bool> KeyMask::KnownDigits(std::string_view digits) const {
  std::vector<bool> known(digits.size(), false);
  for (std::size_t at = 0; at + kFragment <= digits.size(); ++at) {
    const std::string_view part = digits.substr(at, kFragment);
    for (const std::string& key : digits_) {
      if (key.find(part) != std::string::npos) {
        std::fill(known.begin() + static_cast<std::ptrdiff_t>(at),
                  known.begin() + static_cast<std::ptrdiff_t>(at + kFragment), true);
        break;
      }
    }
  }
  return known;
}

std::string KeyMask::Apply(std::string_view text) const {
  const std::lock_guard<std::mutex> hold(*lock_);
  // The texts given as keys first: one that is no hex run would pass the
  // runs untouched.
  std::string literal(text);
  for (const std::string& given : literals_) {
    for (std::size_t at = literal.find(given); at != std::string::npos;
         at = literal.find(given, at + kMasked.size())) {
      literal.replace(at, given.size(), kMasked);
    }
  }
  std::string masked;
  masked.reserve(literal.size());
  std::size_t copied = 0;
  ForEachRun(literal, [&](const Run& run) {
    const std::vector<bool> known = KnownDigits(run.digits);
    const bool anyKnown = std::find(known.begin(), known.end(), true) != known.end();
    if (run.digits.size() < kKeyDigits && !anyKnown) {
      return;
    }
    // Words at the ends are spared; digits of a known key never are.
    const auto isWord = [&](const Run::Group& group, std::size_t digitsBegin) {
      return group.digitsEnd - digitsBegin <= kWordDigits &&
             std::find(known.begin() + static_cast<std::ptrdiff_t>(digitsBegin),
                       known.begin() + static_cast<std::ptrdiff_t>(group.digitsEnd),
                       true) ==
                 known.begin() + static_cast<std::ptrdiff_t>(group.digitsEnd);
    };
    std::size_t first = 0;
    std::size_t last = run.groups.size();
    while (last - first > 1 &&
           isWord(run.groups[first], first == 0 ? 0 : run.groups[first - 1].digitsEnd)) {
      ++first;
    }
    while (last - first > 1 &&
           isWord(run.groups[last - 1], run.groups[last - 2].digitsEnd)) {
      --last;
    }
    masked.append(literal, copied, run.groups[first].begin - copied);
    masked += kMasked;
    copied = run.groups[last - 1].end;
  });
  masked.append(literal, copied, std::string::npos);
  return masked;
}

namespace {

// The key of a key file, known before the command line is parsed, so that
// the parser's messages mask it too. Only a regular file is read this
// early: a pipe (--key-file /dev/stdin) can be read once only, later.
void AddKeyFile(KeyMask& mask, const std::string& path) {
  std::error_code error;
  if (path.empty() ||
      !std::filesystem::is_regular_file(std::filesystem::u8path(path), error)) {
    return;
  }
  const KeyResult key = LoadLogKey(std::nullopt, path);
  if (key.key) {
    mask.AddKey(*key.key);
  }
}

}  // namespace

KeyMask KeyMaskForRun(int argc, const char* const* argv, const char* environmentKey) {
  KeyMask mask;
  if (environmentKey != nullptr) {
    mask.AddKeyText(environmentKey);
    if (const std::optional<trace::LogKey> key = trace::ParseLogKeyHex(environmentKey)) {
      mask.AddKey(*key);
    }
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    mask.AddArgument(arg);
    if (arg == kKeyOption) {
      if (i + 1 < argc) {
        mask.AddKeyText(argv[i + 1]);
      }
    } else if (arg == kKeyFileOption || arg.substr(0, kKeyFileOption.size() + 1) ==
                                            std::string(kKeyFileOption) + "=") {
      const std::string path(arg == kKeyFileOption
                                 ? (i + 1 < argc ? argv[i + 1] : "")
                                 : arg.substr(kKeyFileOption.size() + 1));
      AddKeyFile(mask, path);
    } else if (arg.size() > kKeyOption.size() &&
               arg.substr(0, kKeyOption.size()) == kKeyOption &&
               arg.substr(0, kKeyFileOption.size()) != kKeyFileOption) {
      // "--key=V", and "--keyV", which the parser rejects and quotes.
      std::string_view value = arg.substr(kKeyOption.size());
      if (value.front() == '=') {
        value.remove_prefix(1);
      }
      mask.AddKeyText(value);
    }
  }
  return mask;
}

}  // namespace moxtrace::tools
