// Output window: the ring, the segment flush and the declared-size bound.
#include "decode/window.h"

#include "decode/bitinput.h"
#include "decode/crc.h"
#include "extract/state.h"
#include "extract/unwind.h"
#include "ui/progress.h"

OutputWindow window;

void WriteOutput(const uint8_t* bytes, int count) {
  DWORD written = 0;
  if (!WriteFile(state.outputFile, bytes, (DWORD)count, &written, nullptr) ||
      written != (DWORD)count) {
    Unwind(UnwindWriteFailed);
  }
}

void CheckInputEnd() {
  bitInput.endOfInputCode = UnwindDone;
  GetBits(9);
  Unwind(UnwindCorrupt);
}

void BeginOutput(int size, int strictEnd) {
  window.windowFill = 0;
  window.windowCapacity = size < WindowSize ? size : WindowSize;
  window.outputLeft = size - window.windowCapacity;
  window.strictEnd = strictEnd;
  if (strictEnd && size == 0) CheckInputEnd();
}

static void FlushWindow() {
  int n = window.windowCapacity;
  CrcFold(window.windowBytes, n);
  WriteOutput(window.windowBytes, n);
  state.doneBytes += n;
  UpdateProgress();
  PumpMessages();
}

void PutBytes(const uint8_t* source, int count) {
  while (count > 0) {
    int f = window.windowFill;
    window.windowFill = f + count;
    if (window.windowFill < window.windowCapacity) {
      // Forward, one byte at a time: a source inside the ring may overlap what is written.
      uint8_t* target = window.windowBytes + f;
      for (int i = 0; i < count; i++) target[i] = source[i];
      return;
    }
    int k = window.windowCapacity - f;
    if (window.windowCapacity > 0) {
      uint8_t* target = window.windowBytes + f;
      for (int i = 0; i < k; i++) target[i] = source[i];
      FlushWindow();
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

void CopyMatch(int distance, int length) {
  int start = (window.windowFill - distance) & (WindowSize - 1);
  int first = WindowSize - start;
  if (length < first) first = length;
  PutBytes(window.windowBytes + start, first);
  if (first < length) PutBytes(window.windowBytes, length - first);
}
