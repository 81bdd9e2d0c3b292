// The one unwind point of the run and the jump back to it.
#include "decode/unwind.h"

UnwindPoint unwindPoint;
int unwindCode;

void Unwind(int code) {
  // 0 would read as the first pass of SetUnwindPoint.
  unwindCode = code == 0 ? 1 : code;
#ifdef _WIN32
  __builtin_longjmp(unwindPoint.frame, 1);
#else
  longjmp(unwindPoint.frame, 1);
#endif
}
