// What moxlog knows of the keys of a run, and the masking of them in every
// message it writes to standard error. Decoded trace lines never pass
// through here: they are written exactly as they were enciphered.
#ifndef MOXTRACE_TOOLS_KEY_KEYMASK_H_
#define MOXTRACE_TOOLS_KEY_KEYMASK_H_

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "trace/LogKey.h"

namespace moxtrace::tools {

// Masks, in a message, every run of hex digits that may show a key. A run
// is a stretch of hex digits, with spaces or tabs allowed between them,
// just as a key may be written. It is masked, as "[key]", when it holds 32
// or more digits (a key, or more), or when 8 or more of its digits in a row
// are a part of a known key in either case (a key cut by a message's bound
// or quoted in part, as a parser quotes a bad pattern). The whole run is
// masked, apart from groups of at most 3 digits at its ends that hold no
// digit of a known key: those are words of the message ("a", "and").
// A text given as a key is also masked as it stands, whatever it holds.
// Keys may be added on one thread while another applies the mask (the
// masking stream's own thread, where the platform's stream has one).
class KeyMask {
 public:
  static constexpr std::string_view kMasked = "[key]";
  // The fewest digits in a row that count as a part of a known key.
  static constexpr std::size_t kFragment = 8;
  // The digits of a whole key.
  static constexpr std::size_t kKeyDigits = 32;

  // A key in force for the run.
  void AddKey(const trace::LogKey& key);
  // A text given as a key, good or bad: the value of --key, the
  // environment's MOXTRACE_LOG_KEY.
  void AddKeyText(std::string_view text);
  // An argument of the command line: any run in it that holds a key's
  // worth of digits is treated as a known key.
  void AddArgument(std::string_view text);

  // `text` with every run that may show a key masked. Text without such a
  // run comes back unchanged.
  std::string Apply(std::string_view text) const;

 private:
  // For each of `digits`, whether it is one of 8 or more in a row that
  // stand in a known key.
  std::vector<bool> KnownDigits(std::string_view digits) const;

  // Guards digits_ and literals_; held by each public call.
  std::unique_ptr<std::mutex> lock_ = std::make_unique<std::mutex>();
  std::vector<std::string> digits_;    // known keys and parts, lower case
  std::vector<std::string> literals_;  // texts given as keys, longest first
};

// The mask for a command line and the environment's key text (nullptr when
// unset): every value given to --key, in any of its spellings, the key of
// a --key-file that is a regular file, the environment's text, and every
// argument that holds 32 hex digits.
KeyMask KeyMaskForRun(int argc, const char* const* argv, const char* environmentKey);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_KEY_KEYMASK_H_
