// The non-local exit that ends every decoding: decoders never return, they unwind to
// the point DecodeEntry set, carrying one of these codes.
#pragma once

constexpr int UnwindDone = 1;
constexpr int UnwindEncrypted = -1;
constexpr int UnwindWriteFailed = -2;
constexpr int UnwindCorrupt = -3;
constexpr int UnwindAborted = -4;

#ifdef _WIN32
// No C runtime in the stub: the compiler's own setjmp needs five words and no library.
struct UnwindPoint {
  void* frame[5];
};
#define SetUnwindPoint() (__builtin_setjmp(unwindPoint.frame) ? unwindCode : 0)
#else
// The host uses the library's setjmp, which AddressSanitizer knows how to follow.
#include <setjmp.h>
struct UnwindPoint {
  jmp_buf frame;
};
#define SetUnwindPoint() (setjmp(unwindPoint.frame) ? unwindCode : 0)
#endif

extern UnwindPoint unwindPoint;
extern int unwindCode;
[[noreturn]] void Unwind(int code);
