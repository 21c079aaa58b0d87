// A host built by clang in Microsoft mode that logs every kind of conversion
// a Microsoft-built host may pass, with its arguments as Microsoft's ABI
// passes them (long double is a double). The table gives the text that
// msvcrt.dll writes for each; the host prints it as "expect <hex>", in the
// order of the records, and the interop test deciphers the log and compares.
// A %n conversion is refused: no record, MoxLog gives 0.
#include "MoxTrace.h"
#include "windows/msvc/FreestandingRuntime.h"

// The C runtime's start-up code defines it for programs that use floating
// point; this one has none.
extern "C" int _fltused = 0;

namespace {

constexpr TRACE_MODULE kModule = VIDEO_CODER_MODULE;

// Out of line, so that the compiler cannot fold what msvcrt.dll is to print.
__declspec(noinline) double Infinity() {
  volatile double big = 1e308;
  return big * 10.0;
}

// Through a variable, as clang refuses the length modifier on %n itself.
const char* gI64Count = "%I64n";  // not const: unseen by the check

int failures = 0;

struct FormatCase {
  const char* expected;  // the message; nullptr: refused, no record
  int (*log)();
};

const FormatCase kCases[] = {
    // An 8-byte long double, and the arguments after it.
    {"1.500000 then 77 88",
     [] { return MoxLog(kModule, TRACE_LEVEL_INFO, "%Lf then %d %d", 1.5L, 77, 88); }},
    {"2.250000 on device cam0",
     [] { return MoxLog(kModule, TRACE_LEVEL_INFO, "%Lf on device %s", 2.25L, "cam0"); }},
    {"3.5e+000|0.1",
     [] { return MoxLog(kModule, TRACE_LEVEL_INFO, "%.1Le|%Lg", 3.5L, 0.1L); }},
    // msvcrt.dll's floating-point forms: three exponent digits, 1.#INF.
    {"1.000000e+000", [] { return MoxLog(kModule, TRACE_LEVEL_INFO, "%e", 1.0); }},
    {"1e+020|0.0001",
     [] { return MoxLog(kModule, TRACE_LEVEL_INFO, "%g|%g", 1e20, 0.0001); }},
    {"1.#INF00", [] { return MoxLog(kModule, TRACE_LEVEL_INFO, "%f", Infinity()); }},
    {"-1.#INF00", [] { return MoxLog(kModule, TRACE_LEVEL_INFO, "%f", -Infinity()); }},
    // Microsoft's integer sizes, and C99's that msvcrt.dll knows.
    {"-9000000000|4294967296",
     [] {
       return MoxLog(kModule, TRACE_LEVEL_INFO, "%I64d|%I64u", -9000000000LL,
                     4294967296ULL);
     }},
    {"-5|ffffffff",
     [] { return MoxLog(kModule, TRACE_LEVEL_INFO, "%I32d|%I32x", -5, 0xFFFFFFFFu); }},
    {"4000000000|7",
     [] {
       return MoxLog(kModule, TRACE_LEVEL_INFO, "%Iu|%Id",
                     static_cast<size_t>(4000000000u), 7);
     }},
    {"-9000000000|18446744073709551615",
     [] { return MoxLog(kModule, TRACE_LEVEL_INFO, "%lld|%llu", -9000000000LL, ~0ULL); }},
    {"12|-3",
     [] {
       return MoxLog(kModule, TRACE_LEVEL_INFO, "%zu|%hd", static_cast<size_t>(12),
                     static_cast<short>(-3));
     }},
    // Wide and narrow strings and characters.
    {"wide|wide|narrow|W|n",
     [] {
       return MoxLog(kModule, TRACE_LEVEL_INFO, "%S|%ls|%hs|%C|%hc", L"wide", L"wide",
                     "narrow", L'W', 'n');
     }},
    // Pointers: eight upper-case hexadecimal digits.
    {"00001234|0000ABCD",
     [] {
       return MoxLog(kModule, TRACE_LEVEL_INFO, "%p|%p", reinterpret_cast<void*>(0x1234),
                     reinterpret_cast<void*>(0xABCD));
     }},
    {"[  -42] [2a   ] [tru]",
     [] {
       return MoxLog(kModule, TRACE_LEVEL_INFO, "[%5d] [%-5x] [%.3s]", -42, 42,
                     "truncated");
     }},
    // %n in any spelling: refused, and nothing stored.
    {nullptr,
     [] {
       int n = 0;
       return MoxLog(kModule, TRACE_LEVEL_INFO, "count%n", &n) + n;
     }},
    {nullptr,
     [] {
       short n = 0;
       return MoxLog(kModule, TRACE_LEVEL_INFO, "%d%hn", 1, &n) + n;
     }},
    {nullptr,
     [] {
       long long n = 0;
       return MoxLog(kModule, TRACE_LEVEL_INFO, gI64Count, &n) + static_cast<int>(n);
     }},
    {"100%n", [] { return MoxLog(kModule, TRACE_LEVEL_INFO, "100%%n"); }},
};

void PrintHex(const char* text) {
  printf("expect ");
  for (const char* c = text; *c != '\0'; ++c) {
    printf("%02x", static_cast<unsigned>(static_cast<unsigned char>(*c)));
  }
  printf("\n");
}

int RunChecks() {
  const unsigned char key[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                 0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
  MoxSetLogKey(key);
  if (OpenMoxLogFile(kModule) != 0) {
    printf("FAILED: cannot open the video coder's log\n");
    return 1;
  }
  int index = 0;
  for (const FormatCase& c : kCases) {
    const int result = c.log();
    const int expected = c.expected != nullptr ? 1 : 0;
    if (result != expected) {
      printf("FAILED case %d: MoxLog gave %d\n", index, result);
      ++failures;
    }
    if (c.expected != nullptr) {
      PrintHex(c.expected);
    }
    ++index;
  }
  CloseMoxLogFile(kModule);
  if (failures == 0) {
    printf("[  PASSED  ] done\n");
  }
  return failures;
}

}  // namespace

extern "C" void __cdecl HostMain() { exit(RunChecks()); }
