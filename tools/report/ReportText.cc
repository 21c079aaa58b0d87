// The text sink: the summary of each call, a blank line between two.
#include "tools/callmodel/TextSummary.h"
#include "tools/report/ReportSink.h"

namespace moxtrace::tools {
namespace {

class TextOut final : public ReportSink {
 public:
  std::string Format(const reading::CallValue& call) const override {
    return reading::TextSummary(call);
  }
  void Take(const reading::CallValue&, std::string text, std::FILE* out) override {
    if (!first_) {
      (void)std::fputc('\n', out);
    }
    first_ = false;
    (void)std::fwrite(text.data(), 1, text.size(), out);
  }

 private:
  bool first_ = true;
};

}  // namespace

std::unique_ptr<ReportSink> TextSink() { return std::make_unique<TextOut>(); }

}  // namespace moxtrace::tools
