// --grep on RE2: the egrep family of regular expressions, without
// backreferences, matched in time linear in the message.
#include <re2/re2.h>

#include "tools/record/RecordFilter.h"

namespace moxtrace::tools {
namespace {

class Re2Matcher final : public GrepMatcher {
 public:
  explicit Re2Matcher(std::shared_ptr<const RE2> compiled)
      : compiled_(std::move(compiled)) {}

  bool Matches(std::string_view message) const override {
    return RE2::PartialMatch(message, *compiled_);
  }

  GrepPattern Copy() const override {
    return std::make_shared<const Re2Matcher>(
        std::make_shared<const RE2>(compiled_->pattern(), compiled_->options()));
  }

 private:
  std::shared_ptr<const RE2> compiled_;
};

}  // namespace

GrepPattern CompileGrep(const std::string& pattern, std::string* error) {
  RE2::Options options;
  // The reason goes into `error`; RE2 is not to write it to stderr itself.
  options.set_log_errors(false);
  auto compiled = std::make_shared<const RE2>(pattern, options);
  if (!compiled->ok()) {
    if (error != nullptr) {
      *error = "not a valid regular expression: " + compiled->error();
    }
    return nullptr;
  }
  return std::make_shared<const Re2Matcher>(std::move(compiled));
}

const char* GrepSyntax() { return "regular expression (RE2 syntax)"; }

}  // namespace moxtrace::tools
