// --grep where no linear-time regular-expression engine is packaged (the
// Windows build): fixed strings joined by '|', each searched for with a
// Boyer-Moore searcher, linear in the message. A pattern with any other
// regular-expression character is refused, never read with another meaning.
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/record/RecordFilter.h"

namespace moxtrace::tools {
namespace {

// The characters that would make a pattern a regular expression; '|'
// alone is taken, as the separator of the strings.
constexpr std::string_view kRegexCharacters = ".[]()*+?{}^$\\";

class FixedStrings final : public GrepMatcher {
 public:
  explicit FixedStrings(std::vector<std::string> strings) : strings_(std::move(strings)) {
    searchers_.reserve(strings_.size());
    for (const std::string& s : strings_) {
      searchers_.emplace_back(s.begin(), s.end());
    }
  }
  FixedStrings(const FixedStrings&) = delete;
  FixedStrings& operator=(const FixedStrings&) = delete;

  bool Matches(std::string_view message) const override {
    return std::any_of(
        searchers_.begin(), searchers_.end(), [&](const Searcher& searcher) {
          return std::search(message.begin(), message.end(), searcher) != message.end();
        });
  }

  // The searchers hold nothing that changes while searching.
  GrepPattern Copy() const override {
    return std::make_shared<const FixedStrings>(strings_);
  }

 private:
  using Searcher = std::boyer_moore_searcher<std::string::const_iterator>;

  std::vector<std::string> strings_;  // the searchers point into these
  std::vector<Searcher> searchers_;
};

}  // namespace

GrepPattern CompileGrep(const std::string& pattern, std::string* error) {
  const std::size_t bad = pattern.find_first_of(kRegexCharacters);
  if (bad != std::string::npos) {
    if (error != nullptr) {
      *error = "'" + pattern.substr(bad, 1) + "' (character " + std::to_string(bad + 1) +
               ") would make the pattern a regular expression, and this build of moxlog "
               "has no linear-time regular-expression engine: it matches fixed strings "
               "joined by '|' only";
    }
    return nullptr;
  }
  std::vector<std::string> strings;
  for (std::size_t start = 0;;) {
    const std::size_t bar = pattern.find('|', start);
    strings.push_back(pattern.substr(start, bar - start));
    if (bar == std::string::npos) {
      break;
    }
    start = bar + 1;
  }
  return std::make_shared<const FixedStrings>(std::move(strings));
}

const char* GrepSyntax() {
  return "text: fixed strings joined by '|' (this build has no regular expressions; "
         "any of .[]()*+?{}^$\\ is refused)";
}

}  // namespace moxtrace::tools
