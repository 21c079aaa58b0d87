// The named fields of the records a reader finds in a report: every field of
// the gross report, and the fields of the working record that the dump shows,
// each with its name, offset and width, in the order of its record.
#ifndef MOXTRACE_TOOLS_CALLMODEL_REPORTFIELDS_H_
#define MOXTRACE_TOOLS_CALLMODEL_REPORTFIELDS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "MoxTrace.h"

namespace moxtrace::reading {

struct FieldInfo {
  const char* name;  // as in the public header
  uint16_t offset;   // of the field in its record
  uint8_t width;     // 1 or 4 bytes
};

inline constexpr std::size_t kGrossFieldCount = 61;
inline constexpr std::size_t kTempFieldCount = 132;
inline constexpr std::size_t kFlagCount = 3;

// Every field of _NewGrossReportStruct, reserved bytes left out.
extern const FieldInfo kGrossFields[kGrossFieldCount];
// The fields of _NeedTempDataStruct that the dump shows: all of them but the
// reserved bytes and ucV_OpPktOkFlag.
extern const FieldInfo kTempFields[kTempFieldCount];
// The report object's three flags, by their member names.
extern const char* const kFlagNames[kFlagCount];

// The index of the named field, or nullopt.
std::optional<std::size_t> FindGrossField(std::string_view name);
std::optional<std::size_t> FindTempField(std::string_view name);
std::optional<std::size_t> FindFlag(std::string_view name);

// The index of the gross-report field at `offset`, or nullopt.
std::optional<std::size_t> GrossFieldAt(std::size_t offset);

// A field's value from a record in memory, and into it.
uint32_t ReadField(const void* record, const FieldInfo& field);
void WriteField(void* record, const FieldInfo& field, uint32_t value);

}  // namespace moxtrace::reading

#endif  // MOXTRACE_TOOLS_CALLMODEL_REPORTFIELDS_H_
