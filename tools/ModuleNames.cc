// Module names of the log files' configuration sections.
#include "tools/ModuleNames.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "MoxTrace.h"

namespace moxtrace::tools {
namespace {

// The section names of the modules that can be opened, in module order.
constexpr std::string_view kModules[] = {
    "AUDIO_MAIN_MODULE",     "AUDIO_ENGINE_MODULE",  "AUDIO_QOS_MODULE",
    "VIDEO_CHANNEL_MODULE",  "VIDEO_CODER_MODULE",   "VIDEO_DECODER_MODULE",
    "VIDEO_DEVICE_MODULE",   "VIDEO_QOSRV5_MODULE",  "VIDEO_QOSRV7_MODULE",
    "VIDEO_CAPTURE_MODULE",  "VIDEO_DISPLAY_MODULE", "VIDEO_WEBCAMP_MODULE",
    "VIDEO_RTPBUFF_MODULE",  "VIDEO_SENDER_MODULE",  "VIDEO_RECEIVER_MODULE",
    "MOX_MSGCHANNEL_MODULE", "MOX_BANDTEST_MODULE",  "MOX_PC2PC_MODULE",
    "MOX_P2PCHANNEL_MODULE", "MOX_QOS_MODULE",       "MOX_REPORT_MODULE",
    "PROTOCOL_MODULE",       "DEVICE_MODULE",        "MOX_PC2MPC_MODULE",
    "MOX_PC2PHONE_MODULE",   "GLOBALINFO",
};
// This checks the number of names only; their order must be kept in step with the modules by hand.
static_assert(std::size(kModules) == NULLINFO, "one name for every module that opens");

constexpr std::string_view kModuleSuffix = "_MODULE";

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [](char a, char b) {
                       // The casts matter because toupper is undefined for negative values, which
                       // a plain char can hold for non-ASCII bytes.
                       return std::toupper(static_cast<unsigned char>(a)) ==
                              std::toupper(static_cast<unsigned char>(b));
                     }) != text.end();
}

}  // namespace

// Finds the module whose name, less its suffix, is the longest one contained in the file's base
// name. The result points into the static table, so it may outlive `path`.
std::optional<std::string_view> ModuleForFileName(std::string_view path) {
  // Directories are cut off first, so that a folder named after a module does not decide. A path
  // ending in a separator leaves an empty base, which matches nothing.
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view base =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::optional<std::string_view> best;
  std::size_t bestLength = 0;
  for (const std::string_view name : kModules) {
    std::string_view stem = name;
    // GLOBALINFO lacks the suffix and is compared whole.
    if (stem.size() > kModuleSuffix.size() &&
        stem.substr(stem.size() - kModuleSuffix.size()) == kModuleSuffix) {
      stem.remove_suffix(kModuleSuffix.size());
    }
    // "video_device.log" contains both VIDEO_DEVICE and DEVICE; the longer stem stays although
    // DEVICE comes later in the table. Of equally long matches the first wins.
    if (stem.size() > bestLength && ContainsIgnoringCase(base, stem)) {
      best = name;
      bestLength = stem.size();
    }
  }
  return best;
}

}  // namespace moxtrace::tools
