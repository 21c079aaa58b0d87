// The questions put to every file of the INI corpus, by the Windows probe
// and by the Linux reader alike: the library's own sections and keys, and
// the nameless section that keys before any header fall into.
#ifndef MOXTRACE_TESTS_WINDOWS_INIQUERIES_H_
#define MOXTRACE_TESTS_WINDOWS_INIQUERIES_H_

namespace moxtrace::test {

inline constexpr const char* kCorpusSections[] = {
    "GLOBALINFO", "VIDEO_CODER_MODULE", "AUDIO_MAIN_MODULE", "MOX_REPORT_MODULE", ""};
inline constexpr const char* kCorpusKeys[] = {"TraceFileRoot", "tracemode",
                                              "tracefilename", "tracelevel"};
// The default given to GetPrivateProfileIntA, as the library gives it.
inline constexpr int kCorpusIntDefault = 4;

}  // namespace moxtrace::test

#endif  // MOXTRACE_TESTS_WINDOWS_INIQUERIES_H_
