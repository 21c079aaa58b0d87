// The dump's rows, mapped to the fields they print. A row names its field in
// its label ("m_oGrossReportStruct.ulWidth", "m_oNeedTempData.ulV_ByteSend;",
// "MOXINT m_bUseReport"), except the three rows of the error section, whose
// labels are the section's own.
#include "tools/callmodel/DumpLayout.h"

#include <array>

#include "tools/callmodel/ReportFields.h"

namespace moxtrace::reading {
namespace {

// A row's format text decides which field table it belongs to: Layout tries these prefixes in
// turn, looks up the name that follows in the matching table, and falls back on the section
// labels. Layouts keeps the results for the whole dump, and both DumpRowLayout and ErrorBitNames
// read from there.
constexpr std::string_view kGrossPrefix = "m_oGrossReportStruct.";
constexpr std::string_view kTempPrefix = "m_oNeedTempData.";
constexpr std::string_view kFlagPrefix = "MOXINT ";

// The rows whose labels do not carry their field's name.
constexpr struct {
  // Compared as a prefix of the row's format. The open bracket is part of two labels because a
  // list of bit names follows it, which ErrorBitNames takes apart.
  std::string_view label;
  const char* field;
} kSectionLabels[] = {
    {"MediaErrorCode", "ulMediaErrorCode"},
    {"AudioErr[", "ulAudioErr"},
    {"VideoErr[", "ulVideoErr"},
};

bool StartsWith(std::string_view text, std::string_view prefix) {
  // substr stops at the end of the text, so a text shorter than the prefix compares unequal and
  // does not throw.
  return text.substr(0, prefix.size()) == prefix;
}

// The name that follows `prefix`: up to a space, ';' or '='.
std::string_view NameAfter(std::string_view format, std::string_view prefix) {
  // The caller must have checked the prefix with StartsWith. "m_oNeedTempData.ulV_ByteSend;" gives
  // "ulV_ByteSend"; without a stop character the whole rest is the name.
  const std::string_view rest = format.substr(prefix.size());
  return rest.substr(0, rest.find_first_of(" ;=\t"));
}

RowLayout Layout(const report::DumpRow& row) {
  RowLayout layout;
  const std::string_view format = row.format;
  if (row.render == report::DumpRender::kText) {
    layout.label = format;
    // Only the name loses its trailing spaces and line breaks; the label keeps the text exactly as
    // the row has it.
    std::string_view heading = format;
    while (!heading.empty() && (heading.back() == ' ' || heading.back() == '\n')) {
      heading.remove_suffix(1);
    }
    // A heading that is empty or made up of '#' alone offers no words to name the row by, so it
    // gets a fixed name.
    layout.name = heading.find_first_not_of('#') == std::string_view::npos
                      ? "the opening line"
                      : std::string(heading);
    return layout;
  }
  // The label is the fixed text before the first conversion, or the whole format if it has none.
  layout.label = format.substr(0, format.find('%'));
  std::string_view name;
  if (StartsWith(format, kGrossPrefix)) {
    name = NameAfter(format, kGrossPrefix);
    layout.target = RowTarget::kGross;
    // A row naming a field that the table lacks throws here, on the first use of Layouts, so a
    // mismatch between the rows and the tables shows at once.
    layout.field = FindGrossField(name).value();
  } else if (StartsWith(format, kTempPrefix)) {
    name = NameAfter(format, kTempPrefix);
    layout.target = RowTarget::kTemp;
    layout.field = FindTempField(name).value();
  } else if (StartsWith(format, kFlagPrefix)) {
    name = NameAfter(format, kFlagPrefix);
    layout.target = RowTarget::kFlag;
    layout.field = FindFlag(name).value();
  } else {
    for (const auto& section : kSectionLabels) {
      if (StartsWith(format, section.label)) {
        name = section.field;
        layout.target = RowTarget::kGross;
        layout.field = FindGrossField(name).value();
      }
    }
  }
  layout.name = std::string(name);
  return layout;
}

const std::array<RowLayout, report::kDumpRowCount>& Layouts() {
  // Built once, on first use, from the constant row table; read-only after.
  static const std::array<RowLayout, report::kDumpRowCount> layouts = [] {
    std::array<RowLayout, report::kDumpRowCount> all;
    for (std::size_t i = 0; i < all.size(); ++i) {
      all[i] = Layout(report::kDumpRows[i]);
    }
    return all;
  }();
  return layouts;
}

}  // namespace

// at() throws std::out_of_range for a row past the table. The reference stays valid, as the table
// is static.
const RowLayout& DumpRowLayout(std::size_t row) { return Layouts().at(row); }

// Takes the names from the first row that prints the field: "AudioErr[a:b:c]" gives a, b and c, in
// the order that NameBits relies on. The result is empty if no row prints the field or its format
// has no bracketed list. The views point into the row table's text, not into copies.
std::vector<std::string_view> ErrorBitNames(std::size_t grossField) {
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < report::kDumpRowCount; ++i) {
    const RowLayout& layout = Layouts()[i];
    if (layout.target != RowTarget::kGross || layout.field != grossField) {
      continue;
    }
    const std::string_view format = report::kDumpRows[i].format;
    const std::size_t open = format.find('[');
    const std::size_t close = format.find(']', open);
    if (open == std::string_view::npos || close == std::string_view::npos) {
      break;
    }
    std::string_view list = format.substr(open + 1, close - open - 1);
    while (!list.empty()) {
      const std::size_t colon = list.find(':');
      names.push_back(list.substr(0, colon));
      // Without a further colon the list becomes empty, which ends the loop after the last name.
      list =
          colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    break;
  }
  return names;
}

}  // namespace moxtrace::reading
