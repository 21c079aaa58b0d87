// MoxTrace: trace logging and call-quality reports for the audio and video
// modules of a video-call client. This is the library's whole public surface.
//
// C99 and C++ both include it, with nothing but the compiler's own
// freestanding headers: the free functions and records are plain C, and
// CMoxReport is declared for C++ only. On 32-bit Windows the DLL exports the
// class under both the GCC (MinGW) and the Microsoft C++ ABI, so a host built
// by either compiler family links it.
#ifndef MOXTRACE_H_
#define MOXTRACE_H_

#include <stddef.h>
#include <stdint.h>

// One export macro for every public name. Build the library with
// MOXTRACE_BUILDING; link it statically with MOXTRACE_STATIC; a host using
// the Windows DLL defines neither.
#if defined(MOXTRACE_BUILDING) && defined(MOXTRACE_STATIC)
#error "MOXTRACE_BUILDING and MOXTRACE_STATIC exclude each other"
#endif
//
// MOXTRACE_CALL names the calling convention of every exported function:
// cdecl on 32-bit Windows, so that a host whose default is another (/Gz,
// /Gr, /Gv) calls them right; empty where there is only one. GCC and clang
// take the attribute spelling, which needs no Microsoft extensions.
#if defined(_WIN32)
#if defined(__GNUC__) || defined(__clang__)
#define MOXTRACE_DLLEXPORT __attribute__((dllexport))
#define MOXTRACE_DLLIMPORT __attribute__((dllimport))
#define MOXTRACE_CALL __attribute__((cdecl))
#else
#define MOXTRACE_DLLEXPORT __declspec(dllexport)
#define MOXTRACE_DLLIMPORT __declspec(dllimport)
#define MOXTRACE_CALL __cdecl
#endif
#if defined(MOXTRACE_STATIC)
#define MOXTRACE_API
#elif defined(MOXTRACE_BUILDING)
#define MOXTRACE_API MOXTRACE_DLLEXPORT
#else
#define MOXTRACE_API MOXTRACE_DLLIMPORT
#endif
#else
#define MOXTRACE_API __attribute__((visibility("default")))
#define MOXTRACE_CALL
#endif

// Compile-time checks in C++, C11 and C99 alike (C99 has no static_assert:
// an array type of negative size stops the compilation instead).
#if defined(__cplusplus)
#define MOXTRACE_STATIC_ASSERT(condition, name) static_assert(condition, #name)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define MOXTRACE_STATIC_ASSERT(condition, name) _Static_assert(condition, #name)
#else
#define MOXTRACE_STATIC_ASSERT(condition, name) \
  typedef char moxtrace_static_assert_##name[(condition) ? 1 : -1]
#endif

// ---------------------------------------------------------------------------
// Trace log
// ---------------------------------------------------------------------------

// The modules of the host. A module's name is also its section in
// MoxTraceCfg.ini. 0 to 25 can be opened; NULLINFO closes the list.
// C++ fixes the underlying type (every int is a valid value); C has no syntax
// for it, and its enumerations are int-sized wherever the library runs.
#if defined(__cplusplus)
enum TRACE_MODULE : int {
#else
enum TRACE_MODULE {
#endif
  AUDIO_MAIN_MODULE = 0,
  AUDIO_ENGINE_MODULE = 1,
  AUDIO_QOS_MODULE = 2,
  VIDEO_CHANNEL_MODULE = 3,
  VIDEO_CODER_MODULE = 4,
  VIDEO_DECODER_MODULE = 5,
  VIDEO_DEVICE_MODULE = 6,
  VIDEO_QOSRV5_MODULE = 7,
  VIDEO_QOSRV7_MODULE = 8,
  VIDEO_CAPTURE_MODULE = 9,
  VIDEO_DISPLAY_MODULE = 10,
  VIDEO_WEBCAMP_MODULE = 11,
  VIDEO_RTPBUFF_MODULE = 12,
  VIDEO_SENDER_MODULE = 13,
  VIDEO_RECEIVER_MODULE = 14,
  MOX_MSGCHANNEL_MODULE = 15,
  MOX_BANDTEST_MODULE = 16,
  MOX_PC2PC_MODULE = 17,
  MOX_P2PCHANNEL_MODULE = 18,
  MOX_QOS_MODULE = 19,
  MOX_REPORT_MODULE = 20,
  PROTOCOL_MODULE = 21,
  DEVICE_MODULE = 22,
  MOX_PC2MPC_MODULE = 23,
  MOX_PC2PHONE_MODULE = 24,
  GLOBALINFO = 25,
  NULLINFO = 26
};
#if !defined(__cplusplus)
typedef enum TRACE_MODULE TRACE_MODULE;
#endif

// A message is written when its level is at least the module's "tracelevel"
// (4 when the configuration does not set it). Any int is a valid level.
//
// The Windows SDK's evntrace.h (included by hosts that use Event Tracing for
// Windows) defines TRACE_LEVEL_VERBOSE, TRACE_LEVEL_WARNING and
// TRACE_LEVEL_ERROR as macros of other values: 5, 3 and 2. The MOX_TRACE_LEVEL_
// names, with the same values as the TRACE_LEVEL_ ones, never clash; a host
// that includes evntrace.h uses them. No host logs at the wrong level silently:
// - evntrace.h first: the three clashing names are left out of the
//   enumeration. In C++ passing one (an int) to MoxLog or MoxLogForFuncTrace
//   fails to compile with a message naming the alias; C gets a warning here.
// - evntrace.h after: in C, the three names are macros of the aliases below,
//   so evntrace.h's definitions are warned about as redefinitions of them; in
//   C++ a use after evntrace.h fails to compile as above.
#if defined(__cplusplus)
enum TRACE_LEVEL : int {
#else
enum TRACE_LEVEL {
#endif
  TRACE_LEVEL_DETAIL = 1,  // the report dump writes at this level
  TRACE_LEVEL_DEBUG = 2,
#if !defined(TRACE_LEVEL_VERBOSE)
  TRACE_LEVEL_VERBOSE = 3,
#endif
  TRACE_LEVEL_INFO = 4,  // the default threshold
#if !defined(TRACE_LEVEL_WARNING)
  TRACE_LEVEL_WARNING = 5,
#endif
#if !defined(TRACE_LEVEL_ERROR)
  TRACE_LEVEL_ERROR = 6,
#endif
  MOX_TRACE_LEVEL_DETAIL = 1,
  MOX_TRACE_LEVEL_DEBUG = 2,
  MOX_TRACE_LEVEL_VERBOSE = 3,
  MOX_TRACE_LEVEL_INFO = 4,
  MOX_TRACE_LEVEL_WARNING = 5,
  MOX_TRACE_LEVEL_ERROR = 6
};
#if !defined(__cplusplus)
typedef enum TRACE_LEVEL TRACE_LEVEL;
#if defined(TRACE_LEVEL_VERBOSE) || defined(TRACE_LEVEL_WARNING) || \
    defined(TRACE_LEVEL_ERROR)
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC warning \
    "evntrace.h's TRACE_LEVEL_VERBOSE, _WARNING and _ERROR are not MoxTrace levels: use MOX_TRACE_LEVEL_VERBOSE, _WARNING, _ERROR"
#elif defined(_MSC_VER)
#pragma message( \
    "warning: evntrace.h's TRACE_LEVEL_VERBOSE, _WARNING and _ERROR are not MoxTrace levels: use MOX_TRACE_LEVEL_VERBOSE, _WARNING, _ERROR")
#endif
#else
#define TRACE_LEVEL_VERBOSE MOX_TRACE_LEVEL_VERBOSE
#define TRACE_LEVEL_WARNING MOX_TRACE_LEVEL_WARNING
#define TRACE_LEVEL_ERROR MOX_TRACE_LEVEL_ERROR
#endif
#endif

#if defined(__cplusplus)
extern "C" {
#endif

// Reads MoxTraceCfg.ini beside the host's executable and opens the module's
// log for appending. 0 when the module is open (now or already, even when no
// key is in force at this moment), else -1; MoxTraceLastError says why. The
// log's path is TraceFileRoot (GLOBALINFO) followed directly by the module's
// tracefilename, with no separator put between them: the root ends in its
// separator ("/var/log/client/", "C:\\Logs\\Client\\"); a root without it
// is joined as it stands ("/var/log/client" and "audio.log" give
// "/var/log/clientaudio.log"). The root is created (one level) at the first
// open if it is missing. The configuration and the log
// must be regular files (a FIFO, a device or a directory gives -1 at once,
// without being read), the configuration at most 1 MiB. When no other
// stream has the log open, a record that a crash or a full disk left cut
// near its end is completed (never cut) before anything is appended. The
// optional keys "tracemaxsize" (KiB; 0 or absent: never) and "tracekeep"
// (1 to 9, default 1), in the module's section or in GLOBALINFO for all,
// cap the log: at that size NAME becomes NAME.1 (NAME.1 becomes NAME.2, the
// oldest beyond tracekeep is removed) and a new NAME begins. A cap below
// 64 KiB is raised to 64 KiB. Without them a log only grows. Memory that
// cannot be had gives -1 too; no failure ends the host.
// The optional key "tracequeue" (KiB, 4 to 65536; 0 or absent: synchronous),
// in the module's section or in GLOBALINFO for all, queues the module:
// MoxLog enciphers the record on the calling thread as always, copies it
// into a ring and returns 1; a thread of the library's own appends it to the
// log after the call returns. The ring is a file in the user's memory-backed
// runtime folder on Linux, in the user's local temporary folder (marked
// temporary) on Windows; where none can be made, the module writes
// synchronously and a note in the log says why. A full ring makes MoxLog
// return 0 at once, never wait; the loss is noted in the log.
// CloseMoxLogFile and the process's end (exit(), ExitProcess) append what
// the ring holds. On Windows the thread holds a reference on the DLL until
// the module is closed: a FreeLibrary without a close leaves the DLL loaded.
// After a kill or crash (or an ExitProcess that ended the thread inside a
// write), the next open of the log appends, once and in order, what the
// process's rings held; a reboot loses what they held.
MOXTRACE_API int MOXTRACE_CALL OpenMoxLogFile(TRACE_MODULE module);

// Closes the module's log if it is open, and wipes its key. Always 1.
MOXTRACE_API int MOXTRACE_CALL CloseMoxLogFile(TRACE_MODULE module);

// Formats a message and appends it, time-stamped and enciphered, to the
// module's log. 1 when the record reached the file whole, or when the
// message is accepted but formats to nothing (no record is written); 0 when
// the module is not open, the level is below its threshold, the format is
// null or holds a %n conversion (refused: it would store through a pointer),
// or the record did not reach the file whole (a full disk, the file
// size limit, an I/O error). A part of a record left at the file's end is
// completed (the rest of its length appended, then a note that says so)
// before the stream's next record, when no other stream has the file open;
// nothing is ever cut. After one or more
// such failures, the next record that can be written is preceded by one of
// its own, "MoxTrace: <n> records lost: <reason>" (for instance "MoxTrace:
// 1183 records lost: No space left on device"); "MoxTrace: " is the fixed
// prefix by which readers tell these apart. A failure sets the thread's
// code for MoxTraceLastError; a filtered call (module not open, level below
// the threshold, null format) sets nothing and costs one table read and one
// comparison.
//
// Threads: several threads may write one module at once, and open or close
// it meanwhile; that is safe (no crash, no record mixed with another), each
// thread's records keep their order, and between threads the order is that
// of the appends. One thread per module is the fastest: threads that share a
// module take turns for each append. Different modules never wait on each
// other.
//
// The format is read as the C runtime of the host's platform writes it: on
// Windows that is msvcrt.dll's printf, whose arguments a host built with
// Microsoft's compiler passes (long double as 8 bytes; %I64d, %I32d, %Iu, %S,
// %hs and the rest as msvcrt.dll reads them). A MinGW host's long double is
// 12 bytes: GCC warns about %Lf there (ms_printf). clang has no ms_printf;
// its printf checks msvcrt.dll's conversions on every Windows target.
MOXTRACE_API int MOXTRACE_CALL MoxLog(TRACE_MODULE module, TRACE_LEVEL level,
                                      const char* format, ...)
#if defined(__MINGW32__) && !defined(__clang__)
    __attribute__((format(ms_printf, 3, 4)))
#elif defined(__GNUC__) || defined(__clang__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// Writes the entry and exit marks of the function `name` (not null).
MOXTRACE_API void MOXTRACE_CALL MoxLogForFuncTrace(TRACE_MODULE module, TRACE_LEVEL level,
                                                   const char* name);

// Sets the 16-byte log key for every module opened from now on. 1; 0 for
// null, which changes nothing. Without a call, OpenMoxLogFile takes the key
// from MOXTRACE_LOG_KEY in the environment (32 hex digits, white space
// anywhere ignored, read at each open), else from the key built into the
// library; with none of them it fails and creates nothing. A module keeps
// the key that was in force when it was opened until it is closed: MoxLog
// never looks at the setting, so a new key takes effect for a module at its
// next open. The key replaced is wiped. Call it before modules are opened
// from other threads. The key is never printed or written anywhere.
MOXTRACE_API int MOXTRACE_CALL MoxSetLogKey(const unsigned char key[16]);

// The record cipher. `out` must hold n + 17 bytes; *outLength receives the
// ciphertext length, a multiple of 8 and at least 16.
// The header's random bits and the pad bytes (which every reader ignores)
// come from msvcrt's rand() on Windows, whose state is per thread. On Linux
// they come from glibc's generator with a state per thread (random_r), so
// that threads logging at once take no lock: the first thread that draws
// starts as an unseeded rand() does, so a single-threaded host that never
// calls rand() or srand() gets the bytes it got from rand(); other threads
// start from seeds of their own. On Linux the library therefore neither
// consumes the host's rand() sequence nor follows its srand().
MOXTRACE_API void MOXTRACE_CALL EncryptLogRecord(const unsigned char* data, int n,
                                                 const unsigned char key[16],
                                                 unsigned char* out, int* outLength);

// Deciphers n bytes. On entry *outLength is the capacity of `out`; it
// receives the data length once the first block passes. 1 on success, 0 on
// failure (after a failed zero-tail test `out` is not to be trusted).
MOXTRACE_API int MOXTRACE_CALL DecryptLogRecord(const unsigned char* in, int n,
                                                const unsigned char key[16],
                                                unsigned char* out, int* outLength);

// One 8-byte block of the 16-cycle TEA block cipher; `out` may equal `in`.
MOXTRACE_API void MOXTRACE_CALL TeaEncryptBlock(const unsigned char in[8],
                                                const unsigned char key[16],
                                                unsigned char out[8]);
MOXTRACE_API void MOXTRACE_CALL TeaDecryptBlock(const unsigned char in[8],
                                                const unsigned char key[16],
                                                unsigned char out[8]);

// Why a call failed. OpenMoxLogFile's -1 and MoxLog's 0 stay as they are;
// beside them, each failure sets the calling thread's code, and
// MoxTraceLastError reads it. A successful OpenMoxLogFile sets it to
// MOXTRACE_ERROR_NONE; a MoxLog that is filtered (the module not open, the
// level below its threshold, a null format) touches nothing. The values are
// fixed; doc/library.md gives each one's text.
#define MOXTRACE_ERROR_NONE 0
#define MOXTRACE_ERROR_NO_MODULE 1           // a module number outside 0 to 25
#define MOXTRACE_ERROR_NO_EXECUTABLE_PATH 2  // the executable's path, or too long
#define MOXTRACE_ERROR_NO_CONFIG 3           // no MoxTraceCfg.ini beside the executable
#define MOXTRACE_ERROR_CONFIG_NOT_REGULAR 4  // MoxTraceCfg.ini is no regular file
#define MOXTRACE_ERROR_CONFIG_TOO_LARGE 5    // MoxTraceCfg.ini is above 1 MiB
#define MOXTRACE_ERROR_CONFIG_UNREADABLE 6   // MoxTraceCfg.ini cannot be read
#define MOXTRACE_ERROR_NO_ROOT 7             // no TraceFileRoot in GLOBALINFO
#define MOXTRACE_ERROR_MODULE_OFF 8          // the module's tracemode is not "open"
#define MOXTRACE_ERROR_NO_KEY 9              // no log key in force
#define MOXTRACE_ERROR_NO_FILE_NAME 10       // no tracefilename for the module
#define MOXTRACE_ERROR_NO_DIRECTORY 11    // the log's folder is missing, cannot be made
#define MOXTRACE_ERROR_PATH_TOO_LONG 12   // the log's path is too long
#define MOXTRACE_ERROR_NOT_REGULAR 13     // the log's path is no regular file
#define MOXTRACE_ERROR_NO_ACCESS 14       // no permission to open the log
#define MOXTRACE_ERROR_OPEN_FAILED 15     // the log cannot be opened, for another reason
#define MOXTRACE_ERROR_OUT_OF_MEMORY 16   // memory could not be had
#define MOXTRACE_ERROR_FORMAT_REFUSED 17  // the format holds a %n conversion
#define MOXTRACE_ERROR_DISK_FULL 18       // a record lost: no space (disk or quota)
#define MOXTRACE_ERROR_SIZE_LIMIT 19      // a record lost: the file size limit
#define MOXTRACE_ERROR_IO 20              // a record lost: an I/O error
#define MOXTRACE_ERROR_SHORT_WRITE 21     // a record lost: a short write, no error named
#define MOXTRACE_ERROR_WRITE_FAILED 22    // a record lost: another write error
#define MOXTRACE_ERROR_LOCK_NOT_HAD 23    // a lock that the call needs was not had
#define MOXTRACE_ERROR_QUEUE_FULL 24  // a record lost: a queued module's ring was full

// The calling thread's last failure: one of MOXTRACE_ERROR_*, NONE when none
// since its last successful OpenMoxLogFile. When `text` is not null and
// `size` is not 0, the code's fixed text goes there, cut to size - 1
// characters and NUL-terminated. Reads only the calling thread's code.
MOXTRACE_API int MOXTRACE_CALL MoxTraceLastError(char* text, unsigned size);

#if defined(__cplusplus)
}  // extern "C"

// A level that is no TRACE_LEVEL, such as the int that evntrace.h's
// TRACE_LEVEL_ERROR stands for, stops the compile with this message. Only
// such calls reach these templates; every other call is the function's.
namespace moxtrace_detail {
template <typename Level>
struct IsTraceLevel {
  static constexpr bool value = false;
};
template <>
struct IsTraceLevel<TRACE_LEVEL> {
  static constexpr bool value = true;
};
template <bool Condition, typename Type>
struct EnableIf {};
template <typename Type>
struct EnableIf<true, Type> {
  typedef Type type;
};
}  // namespace moxtrace_detail
#define MOXTRACE_LEVEL_MESSAGE                                                        \
  "the level must be a TRACE_LEVEL: where evntrace.h is included, TRACE_LEVEL_ERROR," \
  " _WARNING and _VERBOSE are its values (2, 3, 5); use MOX_TRACE_LEVEL_ERROR,"       \
  " MOX_TRACE_LEVEL_WARNING or MOX_TRACE_LEVEL_VERBOSE"
template <typename Level, typename... Args>
inline typename moxtrace_detail::EnableIf<!moxtrace_detail::IsTraceLevel<Level>::value,
                                          int>::type
MoxLog(TRACE_MODULE, Level, const char*, const Args&...) {
  static_assert(moxtrace_detail::IsTraceLevel<Level>::value, MOXTRACE_LEVEL_MESSAGE);
  return 0;
}
template <typename Level>
inline typename moxtrace_detail::EnableIf<!moxtrace_detail::IsTraceLevel<Level>::value,
                                          void>::type
MoxLogForFuncTrace(TRACE_MODULE, Level, const char*) {
  static_assert(moxtrace_detail::IsTraceLevel<Level>::value, MOXTRACE_LEVEL_MESSAGE);
}
#undef MOXTRACE_LEVEL_MESSAGE
#endif

// ---------------------------------------------------------------------------
// Call-quality report
// ---------------------------------------------------------------------------

typedef int32_t MOXINT;

// The sample types of WriteGrossReport(_ReportSoloType, unsigned long). Each
// line gives the value's unit and range and what it feeds: a field of the
// gross report (_NewGrossReportStruct), a histogram, or only the snapshots
// of GetAudioQualityInfo and GetVideoQualityInfo. A value keeps its low 32
// bits. A histogram counts each sample into one of four buckets by the
// bounds shown (the last takes everything above, whatever its size) and
// packs the buckets' shares in percent into its word, one byte a bucket,
// bucket 1 in the high byte; a histogram without samples leaves its word 0.
// "once": only the first sample after InitNeedTempData counts, and its value
// is ignored unless said: the report takes the tick count of that moment.
// The audio histograms and averages, the byte rates and the audio packet
// counts are computed only when REPORT_SOLO_AUDIO_BYTES_RECV or _SEND fed a
// non-zero total; the video ones only when video packets were counted.
#if defined(__cplusplus)
enum _ReportSoloType : int32_t {
#else
enum _ReportSoloType {
#endif
  REPORT_SOLO_COMMON_START = 0,       // once: the start that the times below count from
  REPORT_SOLO_HARDWARE_ABILITY = 1,   // the host's code, low 8 bits: ucHardwareAbility
  REPORT_SOLO_AUDIO_ITEM1 = 2,        // the host's value: the audio snapshot only
  REPORT_SOLO_AUDIO_ITEM4 = 3,        // the host's value: the audio snapshot only
  REPORT_SOLO_AUDIO_ITEM6 = 4,        // the host's value: the audio snapshot only
  REPORT_SOLO_PROCESS_CPU_USAGE = 5,  // %, 0 to 100, low 8 bits: ucProcessCPUUsage
  REPORT_SOLO_CPU_FREQ = 6,           // the host's code, low 8 bits: ucCPUFreq
  REPORT_SOLO_CPU_BRAND_INFO = 7,     // the host's code, low 8 bits: ucCPUBrandInfo
  REPORT_SOLO_AUDIO_CONNECTED = 8,    // once: audio starts; ulAudioConnectTime, ms
  REPORT_SOLO_AUDIO_CHANNEL_DETAIL_INFO = 9,  // the host's code: ulAudioChannelDetailInfo
  REPORT_SOLO_AUDIO_SEND_LOSS = 10,           // %, 0 to 100: histogram <=3 <=10 <=30 >30
  REPORT_SOLO_AUDIO_SEND_JITTER = 11,         // ms: histogram <=30 <=50 <=100 >100
  REPORT_SOLO_AUDIO_SEND_DELAY = 12,          // ms: histogram <=150 <=400 <=600 >600
  REPORT_SOLO_AUDIO_FEC = 13,                 // 0 off, 1 on: ucFECStatus, % of samples on
  REPORT_SOLO_AUDIO_BIT_RATE = 14,            // bit/s: ucAudioBRAvg, the mean in kbit/s
  REPORT_SOLO_AUDIO_BYTES_RECV = 15,      // bytes since the last sample, added: byte rate
  REPORT_SOLO_AUDIO_BYTES_SEND = 16,      // bytes since the last sample, added: byte rate
  REPORT_SOLO_RESERVED_17 = 17,           // accepted, feeds nothing
  REPORT_SOLO_RESERVED_18 = 18,           // accepted, feeds nothing
  REPORT_SOLO_CPU_USAGE = 19,             // %, 0 to 100: histogram <15 <30 <50 >=50
  REPORT_SOLO_DISPLAY_TYPE = 20,          // the host's code, low 8 bits: ulDisplayType
  REPORT_SOLO_VIDEO_WIDTH = 21,           // pixels, stored: ulWidth
  REPORT_SOLO_VIDEO_HEIGHT = 22,          // pixels, stored: ulHeight
  REPORT_SOLO_OP_VIDEO_OK = 23,           // once: video starts; ulOpVideoOkTime, ms
  REPORT_SOLO_OWN_VIDEO_OK_TIME = 24,     // ms, stored: ulOwnVideoOkTime
  REPORT_SOLO_MEDIA_ERROR_CODE = 25,      // once, the value kept: ulMediaErrorCode
  REPORT_SOLO_VIDEO_ERROR = 26,           // error bits, ORed into the video error word
  REPORT_SOLO_AUDIO_ERROR = 27,           // error bits, ORed into the audio error word
  REPORT_SOLO_IFRAME_PKTS_TOTAL = 28,     // packets per I-frame: histogram <=2 <=4 <=6 >6
  REPORT_SOLO_VIDEO_SEND_LEVEL = 29,      // the encoder's level: histogram <=2 3 4-5 >5
  REPORT_SOLO_VIDEO_SEND_FPS = 30,        // fps: histogram 0, 1-20, 21-50, >50
  REPORT_SOLO_INSIDE_VIDEO_SEND_BR = 31,  // kbit/s: histogram <=60 <=120 <=200 >200
  REPORT_SOLO_ACTUAL_VIDEO_SEND_BR = 32,  // kbit/s: histogram <=60 <=120 <=200 >200
  REPORT_SOLO_VIDEO_RECV_FPS = 33,        // fps: histogram 0, 1-20, 21-50, >50
  REPORT_SOLO_INSIDE_VIDEO_RECV_BR = 34,  // kbit/s: histogram <=60 <=120 <=200 >200
  REPORT_SOLO_ACTUAL_VIDEO_RECV_BR = 35,  // kbit/s: histogram <=60 <=120 <=200 >200
  REPORT_SOLO_VIDEO_RESEND = 36,          // 0 no resend, else resent: ucResendUsage, %
  REPORT_SOLO_TO_FAR_CAPABILITY_BW = 37,  // ucToFarCapabilityBW: the mean, at most 255
  REPORT_SOLO_FROM_FAR_CAPABILITY_BW = 38,  // ucFromFarCapabilityBW: the mean, <= 255
  REPORT_SOLO_VIDEO_RECV_LOSS = 39,  // %, 0 to 100: histogram <=3 <=10 <=20 >20, and mean
  REPORT_SOLO_VIDEO_SEND_LOSS = 40,  // %, 0 to 100: histogram <=3 <=10 <=20 >20, and mean
  REPORT_SOLO_VIDEO_RECV_JITTER = 41,   // ms: histogram <=30 <=50 <=100 >100
  REPORT_SOLO_VIDEO_SEND_JITTER = 42,   // ms: histogram <=30 <=50 <=100 >100
  REPORT_SOLO_VIDEO_TIME_DELAY = 43,    // ms: histogram <=150 <=400 <=600 >600
  REPORT_SOLO_VOICE_TIME_RATE = 44,     // %, 0 to 100, low 8 bits: ucVoiceTimeRate
  REPORT_SOLO_VIDEO_PACKETS_RECV = 45,  // packets, added; once: ulOpPktOkTime, ms
  REPORT_SOLO_VIDEO_PACKETS_SEND = 46,  // packets, added: ulVideoPacketsSend
  REPORT_SOLO_VIDEO_BYTES_RECV = 47,    // bytes, added: the working record only
  REPORT_SOLO_VIDEO_BYTES_SEND = 48,    // bytes, added: the working record only
  REPORT_SOLO_VIDEO_MAX_GAP_TIME = 49,  // ms, stored: the longest video gap
  REPORT_SOLO_OP_CAP_DISABLED = 50,     // any value: the far end's camera is off
  REPORT_SOLO_VIDEO_ITEM8 = 51,         // the host's value: the video snapshot only
  REPORT_SOLO_RESERVED_52 = 52,         // accepted, feeds nothing
};
#if !defined(__cplusplus)
typedef enum _ReportSoloType _ReportSoloType;
#endif

// The packet-counter types of WriteGrossReport(unsigned long, unsigned long).
// Bit n is set for each of the eight audio packet counters a type raises.
#if defined(__cplusplus)
constexpr unsigned long REPORT_PKT_RTCP_RECV = 0x03;
constexpr unsigned long REPORT_PKT_RTP_RECV = 0x05;
constexpr unsigned long REPORT_PKT_RTCP_RECV_EFFECT = 0x0B;
constexpr unsigned long REPORT_PKT_RTP_RECV_EFFECT = 0x15;
constexpr unsigned long REPORT_PKT_RTCP_SEND = 0x60;
constexpr unsigned long REPORT_PKT_RTP_SEND = 0xA0;
#else
#define REPORT_PKT_RTCP_RECV 0x03UL
#define REPORT_PKT_RTP_RECV 0x05UL
#define REPORT_PKT_RTCP_RECV_EFFECT 0x0BUL
#define REPORT_PKT_RTP_RECV_EFFECT 0x15UL
#define REPORT_PKT_RTCP_SEND 0x60UL
#define REPORT_PKT_RTP_SEND 0xA0UL
#endif

// Every named field of a record lies at a fixed offset.
#define MOXTRACE_ASSERT_SIZE(record, size) \
  MOXTRACE_STATIC_ASSERT(sizeof(record) == (size), record##_size)
#define MOXTRACE_ASSERT_OFFSET(record, field, offset) \
  MOXTRACE_STATIC_ASSERT(offsetof(record, field) == (offset), record##_##field##_offset)

#if !defined(__cplusplus)
typedef struct _NewGrossReportStruct _NewGrossReportStruct;
typedef struct _tag_MOXAudioQuality_ _tag_MOXAudioQuality_;
typedef struct _tag_MOXVideoQuality_ _tag_MOXVideoQuality_;
typedef struct _NeedTempDataStruct _NeedTempDataStruct;
#endif

// Records that cross the boundary byte for byte: little-endian fixed-width
// fields at fixed offsets; reserved bytes are always 0.
struct _NewGrossReportStruct {
  uint8_t ucHardwareAbility;
  uint8_t ucProcessCPUUsage;
  uint8_t ucCPUFreq;
  uint8_t ucCPUBrandInfo;
  uint32_t ulAudioConnectTime;
  uint32_t ulAudioChannelDetailInfo;
  uint32_t ulAudioPacketLossRateSend;
  uint32_t ulAudioJitterSend;
  uint32_t ulAudioTimeDelay;
  uint8_t ucFECStatus;
  uint8_t ucAudioBRAvg;
  uint8_t ucReserved01A[2];
  uint32_t ulAudioByteRateAvgSend;
  uint32_t ulAudioByteRateAvgRecv;
  uint32_t ulAudioSendPktsDetail;
  uint32_t ulAudioRecvPktsDetail;
  uint32_t ulAudioReserved1;
  uint32_t ulAudioReserved2;
  uint32_t ulAudioPacketsRecv;
  uint32_t ulAudioPacketsSend;
  uint32_t ulAudioBytesRecv;
  uint32_t ulAudioBytesSend;
  uint32_t ulCPUUsageDetail;
  uint32_t ulDisplayType;
  uint32_t ulWidth;
  uint32_t ulHeight;
  uint32_t ulOpVideoOkTime;
  uint32_t ulOwnVideoOkTime;
  uint32_t ulMediaErrorCode;
  uint32_t ulAudioErr;
  uint32_t ulVideoErr;
  uint32_t ulIFramePktsTotalDetail;
  uint32_t ulOpPktOkTime;
  uint32_t ulVideoSendLevelDetail;
  uint32_t ulVideoSendLevelSamples;
  uint32_t ulVideoSendFrameRateDetail;
  uint32_t ulVideoSendFrameRateSamples;
  uint32_t ulInsideVideoSendBRDetail;
  uint32_t ulInsideVideoSendBRSamples;
  uint32_t ulActualVideoSendBRDetail;
  uint32_t ulActualVideoSendBRSamples;
  uint32_t ulVideoRecvFrameRateDetail;
  uint32_t ulVideoRecvFrameRateSamples;
  uint32_t ulInsideVideoRecvBRDetail;
  uint32_t ulInsideVideoRecvBRSamples;
  uint32_t ulActualVideoRecvBRDetail;
  uint32_t ulActualVideoRecvBRSamples;
  uint8_t ucResendUsage;
  uint8_t ucToFarCapabilityBW;
  uint8_t ucFromFarCapabilityBW;
  uint8_t ucReserved0AB;
  uint32_t ulVideoPktLossRateRecvDetail;
  uint32_t ulVideoPktLossRateSendDetail;
  uint32_t ulVideoJitterRecvDetail;
  uint32_t ulVideoJitterSendDetail;
  uint32_t ulVideoTimeDelay;
  uint8_t ucVideoPktLossRateRecvAvg;
  uint8_t ucVideoPktLossRateSendAvg;
  uint8_t ucVoiceTimeRate;
  uint8_t ucReserved0C3;
  uint32_t ulVideoPacketsRecv;
  uint32_t ulVideoPacketsSend;
  uint32_t ulVideoBytesRecv;
  uint32_t ulVideoBytesSend;
};
MOXTRACE_ASSERT_SIZE(_NewGrossReportStruct, 212);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ucHardwareAbility, 0x000);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ucProcessCPUUsage, 0x001);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ucCPUFreq, 0x002);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ucCPUBrandInfo, 0x003);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulAudioConnectTime, 0x004);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulAudioChannelDetailInfo, 0x008);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulAudioPacketLossRateSend, 0x00C);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulAudioJitterSend, 0x010);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulAudioTimeDelay, 0x014);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ucFECStatus, 0x018);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ucAudioBRAvg, 0x019);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulAudioByteRateAvgSend, 0x01C);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulAudioByteRateAvgRecv, 0x020);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulAudioSendPktsDetail, 0x024);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulAudioRecvPktsDetail, 0x028);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulAudioReserved1, 0x02C);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulAudioReserved2, 0x030);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulAudioPacketsRecv, 0x034);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulAudioPacketsSend, 0x038);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulAudioBytesRecv, 0x03C);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulAudioBytesSend, 0x040);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulCPUUsageDetail, 0x044);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulDisplayType, 0x048);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulWidth, 0x04C);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulHeight, 0x050);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulOpVideoOkTime, 0x054);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulOwnVideoOkTime, 0x058);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulMediaErrorCode, 0x05C);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulAudioErr, 0x060);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulVideoErr, 0x064);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulIFramePktsTotalDetail, 0x068);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulOpPktOkTime, 0x06C);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulVideoSendLevelDetail, 0x070);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulVideoSendLevelSamples, 0x074);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulVideoSendFrameRateDetail, 0x078);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulVideoSendFrameRateSamples, 0x07C);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulInsideVideoSendBRDetail, 0x080);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulInsideVideoSendBRSamples, 0x084);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulActualVideoSendBRDetail, 0x088);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulActualVideoSendBRSamples, 0x08C);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulVideoRecvFrameRateDetail, 0x090);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulVideoRecvFrameRateSamples, 0x094);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulInsideVideoRecvBRDetail, 0x098);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulInsideVideoRecvBRSamples, 0x09C);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulActualVideoRecvBRDetail, 0x0A0);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulActualVideoRecvBRSamples, 0x0A4);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ucResendUsage, 0x0A8);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ucToFarCapabilityBW, 0x0A9);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ucFromFarCapabilityBW, 0x0AA);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulVideoPktLossRateRecvDetail, 0x0AC);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulVideoPktLossRateSendDetail, 0x0B0);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulVideoJitterRecvDetail, 0x0B4);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulVideoJitterSendDetail, 0x0B8);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulVideoTimeDelay, 0x0BC);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ucVideoPktLossRateRecvAvg, 0x0C0);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ucVideoPktLossRateSendAvg, 0x0C1);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ucVoiceTimeRate, 0x0C2);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulVideoPacketsRecv, 0x0C4);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulVideoPacketsSend, 0x0C8);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulVideoBytesRecv, 0x0CC);
MOXTRACE_ASSERT_OFFSET(_NewGrossReportStruct, ulVideoBytesSend, 0x0D0);

struct _tag_MOXAudioQuality_ {
  uint32_t ulCurAudioSendLoss;
  uint32_t ulCurAudioItem1;
  uint32_t ulCurAudioSendDelay;
  uint32_t ulCurAudioSendJitter;
  uint32_t ulCurAudioItem4;
  uint32_t ulCurAudioBitRate;
  uint32_t ulCurAudioItem6;
  uint32_t ulCurAudioFEC;
};
MOXTRACE_ASSERT_SIZE(_tag_MOXAudioQuality_, 32);
MOXTRACE_ASSERT_OFFSET(_tag_MOXAudioQuality_, ulCurAudioSendLoss, 0x000);
MOXTRACE_ASSERT_OFFSET(_tag_MOXAudioQuality_, ulCurAudioItem1, 0x004);
MOXTRACE_ASSERT_OFFSET(_tag_MOXAudioQuality_, ulCurAudioSendDelay, 0x008);
MOXTRACE_ASSERT_OFFSET(_tag_MOXAudioQuality_, ulCurAudioSendJitter, 0x00C);
MOXTRACE_ASSERT_OFFSET(_tag_MOXAudioQuality_, ulCurAudioItem4, 0x010);
MOXTRACE_ASSERT_OFFSET(_tag_MOXAudioQuality_, ulCurAudioBitRate, 0x014);
MOXTRACE_ASSERT_OFFSET(_tag_MOXAudioQuality_, ulCurAudioItem6, 0x018);
MOXTRACE_ASSERT_OFFSET(_tag_MOXAudioQuality_, ulCurAudioFEC, 0x01C);

struct _tag_MOXVideoQuality_ {
  uint32_t ulCurVideoSendLoss;
  uint32_t ulCurVideoRecvLoss;
  uint32_t ulCurVideoTimeDelay;
  uint32_t ulCurVideoInsideSendBR;
  uint32_t ulCurVideoInsideRecvBR;
  uint32_t ulCurVideoSendFPS;
  uint32_t ulCurVideoRecvFPS;
  uint32_t ulCurVideoSendLevel;
  uint32_t ulCurVideoItem8;
};
MOXTRACE_ASSERT_SIZE(_tag_MOXVideoQuality_, 36);
MOXTRACE_ASSERT_OFFSET(_tag_MOXVideoQuality_, ulCurVideoSendLoss, 0x000);
MOXTRACE_ASSERT_OFFSET(_tag_MOXVideoQuality_, ulCurVideoRecvLoss, 0x004);
MOXTRACE_ASSERT_OFFSET(_tag_MOXVideoQuality_, ulCurVideoTimeDelay, 0x008);
MOXTRACE_ASSERT_OFFSET(_tag_MOXVideoQuality_, ulCurVideoInsideSendBR, 0x00C);
MOXTRACE_ASSERT_OFFSET(_tag_MOXVideoQuality_, ulCurVideoInsideRecvBR, 0x010);
MOXTRACE_ASSERT_OFFSET(_tag_MOXVideoQuality_, ulCurVideoSendFPS, 0x014);
MOXTRACE_ASSERT_OFFSET(_tag_MOXVideoQuality_, ulCurVideoRecvFPS, 0x018);
MOXTRACE_ASSERT_OFFSET(_tag_MOXVideoQuality_, ulCurVideoSendLevel, 0x01C);
MOXTRACE_ASSERT_OFFSET(_tag_MOXVideoQuality_, ulCurVideoItem8, 0x020);

struct _NeedTempDataStruct {
  uint32_t ulC_StartTime;
  uint32_t ulC_StartFlag;
  uint32_t ulC_PacketsRecv;
  uint32_t ulC_ProtocolPacketsRecv;
  uint32_t ulC_DataPacketsRecv;
  uint32_t ulC_EffectPacketsRecv;
  uint32_t ulC_EffectProtocolPacketsRecv;
  uint32_t ulC_EffectDataPacketsRecv;
  uint32_t ulC_PacketsSend;
  uint32_t ulC_ProtocolPacketsSend;
  uint32_t ulC_DataPacketsSend;
  uint32_t ulA_StartTime;
  uint32_t ulA_StartFlag;
  uint32_t ulA_ByteRecv;
  uint32_t ulA_LastByteRateTimeRecv;
  uint32_t ulA_LeftByteRecv;
  uint32_t ulA_ByteSend;
  uint32_t ulA_LastByteRateTimeSend;
  uint32_t ulA_LeftByteSend;
  uint32_t ulA_PacketsRecv;
  uint32_t ulA_RTCPPacketsRecv;
  uint32_t ulA_RTPPacketsRecv;
  uint32_t ulA_EffectRTCPPacketsRecv;
  uint32_t ulA_EffectRTPPacketsRecv;
  uint32_t ulA_PacketsSend;
  uint32_t ulA_RTCPPacketsSend;
  uint32_t ulA_RTPPacketsSend;
  uint32_t ulA_AudioFECOnCount;
  uint32_t ulA_AudioFECCountSamples;
  uint32_t ulA_AudioBRTotal;
  uint32_t ulA_AudioBRTotalSamples;
  uint32_t ulA_SendLossSamples;
  uint32_t ulA_SendLossNum1;
  uint32_t ulA_SendLossNum2;
  uint32_t ulA_SendLossNum3;
  uint32_t ulA_SendLossNum4;
  uint32_t ulA_SendJitterSamples;
  uint32_t ulA_SendJitterNum1;
  uint32_t ulA_SendJitterNum2;
  uint32_t ulA_SendJitterNum3;
  uint32_t ulA_SendJitterNum4;
  uint32_t ulA_SendDelaySamples;
  uint32_t ulA_SendDelayNum1;
  uint32_t ulA_SendDelayNum2;
  uint32_t ulA_SendDelayNum3;
  uint32_t ulA_SendDelayNum4;
  uint32_t ulV_StartTime;
  uint32_t ulV_StartFlag;
  uint32_t ulV_CPUUsageSamples;
  uint32_t ulV_CPUUsageNum1;
  uint32_t ulV_CPUUsageNum2;
  uint32_t ulV_CPUUsageNum3;
  uint32_t ulV_CPUUsageNum4;
  uint32_t ulV_IFramePktsTotalSamples;
  uint32_t ulV_IFramePktsTotalNum1;
  uint32_t ulV_IFramePktsTotalNum2;
  uint32_t ulV_IFramePktsTotalNum3;
  uint32_t ulV_IFramePktsTotalNum4;
  uint32_t ulV_SendLevelSamples;
  uint32_t ulV_SendLevelNum1;
  uint32_t ulV_SendLevelNum2;
  uint32_t ulV_SendLevelNum3;
  uint32_t ulV_SendLevelNum4;
  uint32_t ulV_SendFPSSamples;
  uint32_t ulV_SendFPSNum1;
  uint32_t ulV_SendFPSNum2;
  uint32_t ulV_SendFPSNum3;
  uint32_t ulV_SendFPSNum4;
  uint32_t ulV_InsideSendBitRateSamples;
  uint32_t ulV_InsideSendBitRateNum1;
  uint32_t ulV_InsideSendBitRateNum2;
  uint32_t ulV_InsideSendBitRateNum3;
  uint32_t ulV_InsideSendBitRateNum4;
  uint32_t ulV_ActualSendBitRateSamples;
  uint32_t ulV_ActualSendBitRateNum1;
  uint32_t ulV_ActualSendBitRateNum2;
  uint32_t ulV_ActualSendBitRateNum3;
  uint32_t ulV_ActualSendBitRateNum4;
  uint32_t ulV_RecvFPSSamples;
  uint32_t ulV_RecvFPSNum1;
  uint32_t ulV_RecvFPSNum2;
  uint32_t ulV_RecvFPSNum3;
  uint32_t ulV_RecvFPSNum4;
  uint32_t ulV_InsideRecvBitRateSamples;
  uint32_t ulV_InsideRecvBitRateNum1;
  uint32_t ulV_InsideRecvBitRateNum2;
  uint32_t ulV_InsideRecvBitRateNum3;
  uint32_t ulV_InsideRecvBitRateNum4;
  uint32_t ulV_ActualRecvBitRateSamples;
  uint32_t ulV_ActualRecvBitRateNum1;
  uint32_t ulV_ActualRecvBitRateNum2;
  uint32_t ulV_ActualRecvBitRateNum3;
  uint32_t ulV_ActualRecvBitRateNum4;
  uint32_t ulV_ReSendYes;
  uint32_t ulV_ReSendNo;
  uint32_t ulV_ToFarCapabilityBWSamples;
  uint32_t ulV_ToFarCapabilityBW;
  uint32_t ulV_FromFarCapabilityBWSamples;
  uint32_t ulV_FromFarCapabilityBW;
  uint32_t ulV_RecvLossSamples;
  uint32_t ulV_RecvLossTotal;
  uint32_t ulV_RecvLossNum1;
  uint32_t ulV_RecvLossNum2;
  uint32_t ulV_RecvLossNum3;
  uint32_t ulV_RecvLossNum4;
  uint32_t ulV_SendLossSamples;
  uint32_t ulV_SendLossTotal;
  uint32_t ulV_SendLossNum1;
  uint32_t ulV_SendLossNum2;
  uint32_t ulV_SendLossNum3;
  uint32_t ulV_SendLossNum4;
  uint32_t ulV_RecvJitterSamples;
  uint32_t ulV_RecvJitterNum1;
  uint32_t ulV_RecvJitterNum2;
  uint32_t ulV_RecvJitterNum3;
  uint32_t ulV_RecvJitterNum4;
  uint32_t ulV_SendJitterSamples;
  uint32_t ulV_SendJitterNum1;
  uint32_t ulV_SendJitterNum2;
  uint32_t ulV_SendJitterNum3;
  uint32_t ulV_SendJitterNum4;
  uint32_t ulV_TimeDelaySamples;
  uint32_t ulV_TimeDelayNum1;
  uint32_t ulV_TimeDelayNum2;
  uint32_t ulV_TimeDelayNum3;
  uint32_t ulV_TimeDelayNum4;
  uint32_t ulV_PacketsRecv;
  uint32_t ulV_PacketsSend;
  uint32_t ulV_ByteRecv;
  uint32_t ulV_ByteSend;
  uint8_t ucV_OpCapIsDisable;
  uint8_t ucReserved209[3];
  uint32_t ulV_MaxGapTime;
  uint8_t ucV_OpPktOkFlag;
  uint8_t ucReserved211[3];
};
MOXTRACE_ASSERT_SIZE(_NeedTempDataStruct, 532);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulC_StartTime, 0x000);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulC_StartFlag, 0x004);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulC_PacketsRecv, 0x008);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulC_ProtocolPacketsRecv, 0x00C);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulC_DataPacketsRecv, 0x010);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulC_EffectPacketsRecv, 0x014);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulC_EffectProtocolPacketsRecv, 0x018);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulC_EffectDataPacketsRecv, 0x01C);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulC_PacketsSend, 0x020);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulC_ProtocolPacketsSend, 0x024);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulC_DataPacketsSend, 0x028);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_StartTime, 0x02C);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_StartFlag, 0x030);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_ByteRecv, 0x034);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_LastByteRateTimeRecv, 0x038);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_LeftByteRecv, 0x03C);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_ByteSend, 0x040);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_LastByteRateTimeSend, 0x044);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_LeftByteSend, 0x048);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_PacketsRecv, 0x04C);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_RTCPPacketsRecv, 0x050);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_RTPPacketsRecv, 0x054);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_EffectRTCPPacketsRecv, 0x058);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_EffectRTPPacketsRecv, 0x05C);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_PacketsSend, 0x060);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_RTCPPacketsSend, 0x064);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_RTPPacketsSend, 0x068);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_AudioFECOnCount, 0x06C);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_AudioFECCountSamples, 0x070);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_AudioBRTotal, 0x074);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_AudioBRTotalSamples, 0x078);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_SendLossSamples, 0x07C);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_SendLossNum1, 0x080);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_SendLossNum2, 0x084);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_SendLossNum3, 0x088);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_SendLossNum4, 0x08C);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_SendJitterSamples, 0x090);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_SendJitterNum1, 0x094);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_SendJitterNum2, 0x098);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_SendJitterNum3, 0x09C);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_SendJitterNum4, 0x0A0);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_SendDelaySamples, 0x0A4);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_SendDelayNum1, 0x0A8);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_SendDelayNum2, 0x0AC);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_SendDelayNum3, 0x0B0);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulA_SendDelayNum4, 0x0B4);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_StartTime, 0x0B8);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_StartFlag, 0x0BC);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_CPUUsageSamples, 0x0C0);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_CPUUsageNum1, 0x0C4);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_CPUUsageNum2, 0x0C8);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_CPUUsageNum3, 0x0CC);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_CPUUsageNum4, 0x0D0);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_IFramePktsTotalSamples, 0x0D4);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_IFramePktsTotalNum1, 0x0D8);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_IFramePktsTotalNum2, 0x0DC);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_IFramePktsTotalNum3, 0x0E0);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_IFramePktsTotalNum4, 0x0E4);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_SendLevelSamples, 0x0E8);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_SendLevelNum1, 0x0EC);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_SendLevelNum2, 0x0F0);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_SendLevelNum3, 0x0F4);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_SendLevelNum4, 0x0F8);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_SendFPSSamples, 0x0FC);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_SendFPSNum1, 0x100);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_SendFPSNum2, 0x104);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_SendFPSNum3, 0x108);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_SendFPSNum4, 0x10C);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_InsideSendBitRateSamples, 0x110);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_InsideSendBitRateNum1, 0x114);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_InsideSendBitRateNum2, 0x118);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_InsideSendBitRateNum3, 0x11C);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_InsideSendBitRateNum4, 0x120);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_ActualSendBitRateSamples, 0x124);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_ActualSendBitRateNum1, 0x128);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_ActualSendBitRateNum2, 0x12C);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_ActualSendBitRateNum3, 0x130);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_ActualSendBitRateNum4, 0x134);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_RecvFPSSamples, 0x138);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_RecvFPSNum1, 0x13C);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_RecvFPSNum2, 0x140);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_RecvFPSNum3, 0x144);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_RecvFPSNum4, 0x148);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_InsideRecvBitRateSamples, 0x14C);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_InsideRecvBitRateNum1, 0x150);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_InsideRecvBitRateNum2, 0x154);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_InsideRecvBitRateNum3, 0x158);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_InsideRecvBitRateNum4, 0x15C);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_ActualRecvBitRateSamples, 0x160);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_ActualRecvBitRateNum1, 0x164);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_ActualRecvBitRateNum2, 0x168);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_ActualRecvBitRateNum3, 0x16C);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_ActualRecvBitRateNum4, 0x170);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_ReSendYes, 0x174);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_ReSendNo, 0x178);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_ToFarCapabilityBWSamples, 0x17C);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_ToFarCapabilityBW, 0x180);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_FromFarCapabilityBWSamples, 0x184);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_FromFarCapabilityBW, 0x188);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_RecvLossSamples, 0x18C);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_RecvLossTotal, 0x190);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_RecvLossNum1, 0x194);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_RecvLossNum2, 0x198);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_RecvLossNum3, 0x19C);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_RecvLossNum4, 0x1A0);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_SendLossSamples, 0x1A4);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_SendLossTotal, 0x1A8);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_SendLossNum1, 0x1AC);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_SendLossNum2, 0x1B0);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_SendLossNum3, 0x1B4);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_SendLossNum4, 0x1B8);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_RecvJitterSamples, 0x1BC);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_RecvJitterNum1, 0x1C0);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_RecvJitterNum2, 0x1C4);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_RecvJitterNum3, 0x1C8);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_RecvJitterNum4, 0x1CC);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_SendJitterSamples, 0x1D0);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_SendJitterNum1, 0x1D4);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_SendJitterNum2, 0x1D8);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_SendJitterNum3, 0x1DC);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_SendJitterNum4, 0x1E0);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_TimeDelaySamples, 0x1E4);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_TimeDelayNum1, 0x1E8);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_TimeDelayNum2, 0x1EC);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_TimeDelayNum3, 0x1F0);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_TimeDelayNum4, 0x1F4);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_PacketsRecv, 0x1F8);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_PacketsSend, 0x1FC);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_ByteRecv, 0x200);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_ByteSend, 0x204);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ucV_OpCapIsDisable, 0x208);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ulV_MaxGapTime, 0x20C);
MOXTRACE_ASSERT_OFFSET(_NeedTempDataStruct, ucV_OpPktOkFlag, 0x210);

#if defined(__cplusplus)

// The tag type of the nothrow forms of new, declared as <new> declares it:
// the header needs no library header of C++.
namespace std {
struct nothrow_t;
}

// The quality report of one call. The host creates one per call, feeds it
// samples and packet counts, may read the two snapshots at any time, and
// retrieves the gross report once at the end. A report owns nothing but its
// own members, so copies are independent; it takes no lock, and the host calls
// one report from one thread at a time. Nothing throws.
//
// The class is exactly its declared members after the vtable pointer: 844
// bytes on 32-bit Windows, so that a host may create reports at that size on
// the stack, with new, in arrays, as members or as a base.
class MOXTRACE_API CMoxReport {
 public:
  // A report lives on the library's heap: new and delete of a report, of an
  // array of reports or of a host class derived from CMoxReport allocate and
  // free inside the library, whatever the host's own operator new uses, and
  // so does the virtual destructor's delete (slot 0 of the vftable). nullptr
  // when the memory is not there: nothing throws, so `new CMoxReport` gives
  // nullptr then and the host checks it. None of these change the layout.
  static void* MOXTRACE_CALL operator new(size_t size) noexcept;
  static void* MOXTRACE_CALL operator new[](size_t size) noexcept;
  static void MOXTRACE_CALL operator delete(void* block) noexcept;
  static void MOXTRACE_CALL operator delete[](void* block) noexcept;
  // Placement into the host's own storage (destroyed by an explicit
  // destructor call), and the nothrow forms, which are the plain ones. A
  // host built without optimisation calls these through the DLL too.
  static void* MOXTRACE_CALL operator new(size_t, void* storage) noexcept {
    return storage;
  }
  static void* MOXTRACE_CALL operator new[](size_t, void* storage) noexcept {
    return storage;
  }
  static void MOXTRACE_CALL operator delete(void*, void*) noexcept {}
  static void MOXTRACE_CALL operator delete[](void*, void*) noexcept {}
  static void* MOXTRACE_CALL operator new(size_t size, const std::nothrow_t&) noexcept {
    return operator new(size);
  }
  static void* MOXTRACE_CALL operator new[](size_t size, const std::nothrow_t&) noexcept {
    return operator new[](size);
  }
  static void MOXTRACE_CALL operator delete(void* block, const std::nothrow_t&) noexcept {
    operator delete(block);
  }
  static void MOXTRACE_CALL operator delete[](void* block,
                                              const std::nothrow_t&) noexcept {
    operator delete[](block);
  }

  // Reporting on, every flag, snapshot and record cleared, start times stamped.
  CMoxReport();
  CMoxReport(const CMoxReport& other);
  CMoxReport& operator=(const CMoxReport& other);
  virtual ~CMoxReport();

  // Clears m_oGrossReportStruct; nothing else changes.
  void InitGrossReport();
  // Clears m_oNeedTempData (re-arming its one-shot samples) and stamps its
  // five start times with one tick count.
  void InitNeedTempData();
  // The intake accepts samples only while the value stored here is exactly 1.
  void SetReport(int n);
  // 0 (S_OK), or 0x80004005 (E_FAIL) for a null pointer.
  unsigned long GetAudioQualityInfo(_tag_MOXAudioQuality_* quality);
  unsigned long GetVideoQualityInfo(_tag_MOXVideoQuality_* quality);

  // Takes one sample. 0, with a message on standard output, for a type
  // outside the enumeration (tested before the reporting switch); else 1.
  // Where unsigned long is 64 bits wide, values keep only their low 32 bits.
  int WriteGrossReport(_ReportSoloType type, unsigned long value);
  // Adds `count` to the audio packet counters of a REPORT_PKT_... type. 1 when
  // counted or while reporting is off or over (tested first); 0, with a message
  // on standard output, for any other type value (compared in full where
  // unsigned long is 64 bits wide). The count keeps its low 32 bits.
  int WriteGrossReport(unsigned long type, unsigned long count);

  // Computes the gross report, copies it to `report`, marks the report
  // finished and dumps it into MOX_REPORT_MODULE's log: 1. Once finished, a
  // call only refreshes the byte totals and error words of
  // m_oGrossReportStruct and returns 0 with `report` untouched. A null
  // `report` returns 0 and changes nothing, so the report can still be
  // handed out. The audio computation gets the audio duration, from
  // ulA_StartTime until this call.
  int GetGrossReport(_NewGrossReportStruct* report);
  // The audio part of the computation. `durationMs` is the time over which
  // the byte totals were gathered, used in full; the byte rates are taken over
  // it whether or not m_bReportTimeOver is set. For a report whose time is
  // over that is a deliberate choice: the rates are then averaged over the
  // whole audio time until the hand-over, lower than the true rate when the
  // time ran out long before. ulA_StartTime, which holds a tick count and not
  // a duration, is no divisor, and keeping the moment at which the time ran
  // out would need a member beyond the declared ones.
  void CalculateFinalReportAudio(unsigned long durationMs);
  // The video part of the computation.
  void CalculateFinalReportVideo();

  // Writes the dump of a finished report into MOX_REPORT_MODULE's log and
  // closes that log: 2. 0, touching no log, while the report is not finished.
  int OutputMember();

  uint32_t m_bReportWritten;  // 1 once either WriteGrossReport has been called
  _tag_MOXAudioQuality_ m_oAudioQuality;
  _tag_MOXVideoQuality_ m_oVideoQuality;
  MOXINT m_bUseReport;
  MOXINT m_bFinishReport;
  // No operation sets it; a host that sets it stops the intake.
  MOXINT m_bReportTimeOver;
  _NewGrossReportStruct m_oGrossReportStruct;
  _NeedTempDataStruct m_oNeedTempData;
  uint32_t m_ulAudioErrFlags;
  uint32_t m_ulVideoErrFlags;
  uint32_t m_bMediaErrorSet;
};

// The members follow the vtable pointer in their declared order, at these
// offsets on 32-bit Windows (4 bytes more wherever a pointer has 8), in both
// C++ ABIs. offsetof on a class with a vtable is conditionally supported; the
// compilers that build and use the library support it.
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
#define MOXTRACE_ASSERT_MEMBER(member, i686Offset)                              \
  static_assert(offsetof(CMoxReport, member) == sizeof(void*) + (i686Offset)-4, \
                "CMoxReport." #member " offset")
MOXTRACE_ASSERT_MEMBER(m_bReportWritten, 0x004);
MOXTRACE_ASSERT_MEMBER(m_oAudioQuality, 0x008);
MOXTRACE_ASSERT_MEMBER(m_oVideoQuality, 0x028);
MOXTRACE_ASSERT_MEMBER(m_bUseReport, 0x04C);
MOXTRACE_ASSERT_MEMBER(m_bFinishReport, 0x050);
MOXTRACE_ASSERT_MEMBER(m_bReportTimeOver, 0x054);
MOXTRACE_ASSERT_MEMBER(m_oGrossReportStruct, 0x058);
MOXTRACE_ASSERT_MEMBER(m_oNeedTempData, 0x12C);
MOXTRACE_ASSERT_MEMBER(m_ulAudioErrFlags, 0x340);
MOXTRACE_ASSERT_MEMBER(m_ulVideoErrFlags, 0x344);
MOXTRACE_ASSERT_MEMBER(m_bMediaErrorSet, 0x348);
#undef MOXTRACE_ASSERT_MEMBER
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic pop
#endif
static_assert(sizeof(CMoxReport) == sizeof(void*) + 840, "CMoxReport size");

#endif  // defined(__cplusplus)

#undef MOXTRACE_ASSERT_OFFSET
#undef MOXTRACE_ASSERT_SIZE

#endif  // MOXTRACE_H_
