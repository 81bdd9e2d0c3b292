// Output window: the ring, the segment flush and the declared-size bound.
#include "decode/window.h"

#include "decode/bitinput.h"
#include "decode/crc.h"
#include "decode/stream.h"
#include "decode/unwind.h"

OutputWindow window;

void FlushOutput(const uint8_t* bytes, int count) {
  CrcFold(bytes, count);
  WriteDecoded(bytes, count);
}

void CheckInputEnd() {
  bitInput.endOfInputCode = UnwindDone;
  GetBits(9);
  Unwind(UnwindCorrupt);
}

void BeginOutput(int size, int strictEnd) {
  window.windowFill = 0;
  window.outputBehind = 0;
  window.windowCapacity = size < WindowSize ? size : WindowSize;
  window.outputLeft = size - window.windowCapacity;
  window.strictEnd = strictEnd;
  if (strictEnd && size == 0) CheckInputEnd();
}

static void FlushWindow() { FlushOutput(window.windowBytes, window.windowCapacity); }

void PutBytes(const uint8_t* source, int count) {
  while (count > 0) {
    int f = window.windowFill;
    window.windowFill = f + count;
    if (window.windowFill < window.windowCapacity) {
      // Forward, as one byte at a time: a source inside the ring may overlap what is written.
      CopyForward(window.windowBytes + f, source, count);
      return;
    }
    int k = window.windowCapacity - f;
    if (window.windowCapacity > 0) {
      CopyForward(window.windowBytes + f, source, k);
      FlushWindow();
      window.outputBehind = WindowSize;
    }
    if (window.outputLeft == 0) {
      if (window.windowFill > window.windowCapacity) Unwind(UnwindCorrupt);
      if (window.strictEnd) CheckInputEnd();
    }
    window.windowFill = 0;
    source += k;
    count -= k;
    window.windowCapacity = window.outputLeft < WindowSize ? window.outputLeft : WindowSize;
    window.outputLeft -= window.windowCapacity;
  }
}

void CopyFromRing(uint8_t* target, int start, int length) {
  int first = WindowSize - start;
  if (length <= first) {
    CopyForward(target, window.windowBytes + start, length);
  } else {
    CopyForward(target, window.windowBytes + start, first);
    CopyForward(target + first, window.windowBytes, length - first);
  }
}

void CopyMatch(int distance, int length) {
  int start = (window.windowFill - distance) & (WindowSize - 1);
  int first = WindowSize - start;
  if (length < first) first = length;
  PutBytes(window.windowBytes + start, first);
  if (first < length) PutBytes(window.windowBytes, length - first);
}
