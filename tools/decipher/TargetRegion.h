// Compiling a stretch of code for one instruction set, inside a program
// built for the baseline: the functions defined between
// MOXLOG_TARGET_REGION("avx2") and MOXLOG_UNTARGET_REGION may use AVX2 and
// are called only after the processor has been seen to have it. Headers of
// the standard library go before the region, so that none of their inline
// functions is compiled for an instruction set the processor may lack.
#ifndef MOXTRACE_TOOLS_DECIPHER_TARGETREGION_H_
#define MOXTRACE_TOOLS_DECIPHER_TARGETREGION_H_

#if defined(__x86_64__) || defined(__i386__)
#define MOXLOG_X86 1
#else
#define MOXLOG_X86 0
#endif

#define MOXLOG_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define MOXLOG_TARGET_REGION(isa) \
  MOXLOG_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define MOXLOG_UNTARGET_REGION _Pragma("clang attribute pop")
#elif defined(__GNUC__)
#define MOXLOG_TARGET_REGION(isa) \
  _Pragma("GCC push_options") MOXLOG_PRAGMA(GCC target(isa))
#define MOXLOG_UNTARGET_REGION _Pragma("GCC pop_options")
#else
#error "an instruction-set region needs GCC or Clang"
#endif

#endif  // MOXTRACE_TOOLS_DECIPHER_TARGETREGION_H_
