// Module names of the log files' configuration sections.
#include "tools/record/ModuleNames.h"

#include <algorithm>
#include <cctype>

#include "trace/ModuleTable.h"

namespace moxtrace::tools {
namespace {

// Picks the openable module whose section name, cut of its suffix, is the longest one found,
// ignoring case, in the last component of a path.
constexpr std::string_view kModuleSuffix = "_MODULE";

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [](char a, char b) {
                       // toupper is undefined for negative values other than EOF, which a plain
                       // char above 0x7F can be, hence the casts.
                       return std::toupper(static_cast<unsigned char>(a)) ==
                              std::toupper(static_cast<unsigned char>(b));
                     }) != text.end();
}

}  // namespace

std::optional<std::string_view> ModuleForFileName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view base =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::optional<std::string_view> best;
  std::size_t bestLength = 0;
  // Every module that can be opened, by the name of its section.
  for (int module = 0; module < trace::kOpenableModuleCount; ++module) {
    const std::string_view name = trace::ModuleName(module);
    std::string_view stem = name;
    // The strict comparison leaves a name that is nothing but the suffix whole, so the stem does
    // not become empty.
    if (stem.size() > kModuleSuffix.size() &&
        stem.substr(stem.size() - kModuleSuffix.size()) == kModuleSuffix) {
      stem.remove_suffix(kModuleSuffix.size());
    }
    // With bestLength starting at 0, an empty stem, which would be found in every name, cannot
    // win. Of equally long matches the lower module number stays.
    if (stem.size() > bestLength && ContainsIgnoringCase(base, stem)) {
      best = name;
      bestLength = stem.size();
    }
  }
  return best;
}

}  // namespace moxtrace::tools
