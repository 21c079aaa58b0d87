// The module a log file belongs to, as far as its file name tells.
#ifndef MOXTRACE_TOOLS_RECORD_MODULENAMES_H_
#define MOXTRACE_TOOLS_RECORD_MODULENAMES_H_

#include <optional>
#include <string_view>

namespace moxtrace::tools {

// The name of the module (e.g. "VIDEO_CODER_MODULE") whose name, with or
// without its "_MODULE" ending, appears in the last part of `path`, ignoring
// case. The longest such name wins, so "video_device.log" is the video
// device's rather than DEVICE_MODULE's. nullopt when none appears.
std::optional<std::string_view> ModuleForFileName(std::string_view path);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_RECORD_MODULENAMES_H_
