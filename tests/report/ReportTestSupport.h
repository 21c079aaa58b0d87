// What the report's tests share: a clock that only moves when a test
// moves it, byte views of records and of a report's whole state, and the
// patterned report whose dump text is known.
#ifndef MOXTRACE_TESTS_REPORT_REPORTTESTSUPPORT_H_
#define MOXTRACE_TESTS_REPORT_REPORTTESTSUPPORT_H_

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "MoxTrace.h"
#include "platform/Platform.h"
#include "trace/TestEnvironment.h"

namespace moxtrace::testing {

// Installed for its lifetime in place of the system clock, in a library
// environment of its own.
class FakeClock : public platform::Clock {
 public:
  explicit FakeClock(uint32_t ticks = 1000) : ticks_(ticks) {
    environment_.SetClock(this);
  }
  ~FakeClock() override = default;
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  void SetTicks(uint32_t ticks) { ticks_ = ticks; }
  void Advance(uint32_t ms) { ticks_ += ms; }
  void SetTime(platform::LocalTime time) { time_ = time; }

  platform::LocalTime Now() const override { return time_; }
  uint32_t Ticks() const override { return ticks_; }

 private:
  uint32_t ticks_;
  platform::LocalTime time_{12, 34, 56, 789};
  trace::TestEnvironment environment_;
};

template <typename Record>
std::vector<uint8_t> Bytes(const Record& record) {
  std::vector<uint8_t> bytes(sizeof record);
  std::memcpy(bytes.data(), &record, sizeof record);
  return bytes;
}

// A record of the given type with every byte 0.
template <typename Record>
Record Zeroed() {
  Record record;
  std::memset(&record, 0, sizeof record);
  return record;
}

// Every data member of a report, in declaration order, as bytes: two reports
// with equal state bytes are in the same state.
inline std::vector<uint8_t> StateBytes(const CMoxReport& r) {
  std::vector<uint8_t> bytes;
  auto append = [&bytes](const auto& member) {
    const auto* first = reinterpret_cast<const uint8_t*>(&member);
    bytes.insert(bytes.end(), first, first + sizeof member);
  };
  append(r.m_bReportWritten);
  append(r.m_oAudioQuality);
  append(r.m_oVideoQuality);
  append(r.m_bUseReport);
  append(r.m_bFinishReport);
  append(r.m_bReportTimeOver);
  append(r.m_oGrossReportStruct);
  append(r.m_oNeedTempData);
  append(r.m_ulAudioErrFlags);
  append(r.m_ulVideoErrFlags);
  append(r.m_bMediaErrorSet);
  return bytes;
}

// Fills both records of `r` with a fixed pseudo-random byte sequence, so that
// every field holds a value of its own, and sets the three flags to -7, 1
// and 123456: a finished report that the expected dump text in
// data/dump_expected.txt was worked out for, independently of the library.
inline void FillWithPattern(CMoxReport& r) {
  uint32_t x = 0x2545F491;
  auto next = [&x] {
    x = x * 1664525u + 1013904223u;
    return static_cast<uint8_t>(x >> 24);
  };
  auto* gross = reinterpret_cast<uint8_t*>(&r.m_oGrossReportStruct);
  for (size_t i = 0; i < sizeof r.m_oGrossReportStruct; ++i) {
    gross[i] = next();
  }
  auto* temp = reinterpret_cast<uint8_t*>(&r.m_oNeedTempData);
  for (size_t i = 0; i < sizeof r.m_oNeedTempData; ++i) {
    temp[i] = next();
  }
  r.m_bUseReport = -7;
  r.m_bFinishReport = 1;
  r.m_bReportTimeOver = 123456;
}

// The expected dump messages: one a line in the file, with line feeds, tabs
// and backslashes written as \n, \t and \\.
inline std::vector<std::string> ReadExpectedDump(const std::string& path) {
  std::vector<std::string> messages;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::string message;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        const char c = line[++i];
        message += c == 'n' ? '\n' : c == 't' ? '\t' : c;
      } else {
        message += line[i];
      }
    }
    messages.push_back(message);
  }
  return messages;
}

}  // namespace moxtrace::testing

#endif  // MOXTRACE_TESTS_REPORT_REPORTTESTSUPPORT_H_
