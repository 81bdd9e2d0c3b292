// Bit input (on-demand 8 KB reads of the entry's compressed data) and the output window (the
// ring, the segment flush and the declared-size bound).
#include "decode/window.h"

#include "decode/crc.h"
#include "decode/stream.h"
#include "decode/unwind.h"

BitInput bitInput;
#ifdef KORVALIN_FAST_LOOP_SWITCH
bool fastLoopsOn = true;
#endif

const uint32_t BitMask[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F,
                              0x007F, 0x00FF, 0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF,
                              0x3FFF, 0x7FFF, 0xFFFF};

void BeginInput(uint32_t compressedSize) {
  bitInput.bitPos = 0;
  bitInput.validBits = 0;
  bitInput.compressedLeft = (int)compressedSize;
  bitInput.endOfInputCode = UnwindCorrupt;
}

uint32_t PeekBitsRefill(int n) {
  BitInput& in = bitInput;
  // Keep the bytes that still hold unread bits at the front and fill behind them.
  int left = in.validBits - in.bitPos;
  int keep = left == 0 ? 0 : (left <= 8 ? 1 : 2);
  int from = in.bitPos >> 3;
  for (int i = 0; i < keep; i++) in.inputBuffer[i] = in.inputBuffer[from + i];
  int r = InputBufferSize - keep;
  if (in.compressedLeft < r) r = in.compressedLeft;
  if (r > 0) {
    ReadCompressed(in.inputBuffer + keep, r);
    in.compressedLeft -= r;
  }
  in.validBits = 8 * (keep + (r > 0 ? r : 0));
  in.bitPos &= 7;
  return BitsAt(in.bitPos) & BitMask[n];
}

void SkipBitsOverrun() { Unwind(UnwindCorrupt); }

uint32_t GetBitsRefill(int n) {
  BitInput& in = bitInput;
  // Hold the unread bits aside and read a whole new block from the buffer's start.
  int left = in.validBits - in.bitPos;
  int offset = in.bitPos & 7;
  int from = in.bitPos >> 3;
  uint32_t held = 0;
  int width = 0;
  if (left > 8) {
    held = (uint32_t)in.inputBuffer[from] | ((uint32_t)in.inputBuffer[from + 1] << 8);
    width = 16;
  } else if (left > 0) {
    held = in.inputBuffer[from];
    width = 8;
  }
  if (in.compressedLeft == 0) Unwind(in.endOfInputCode);
  int r = in.compressedLeft < InputBufferSize ? in.compressedLeft : InputBufferSize;
  ReadCompressed(in.inputBuffer, r);
  in.compressedLeft -= r;
  in.validBits = 8 * r;
  in.bitPos = n - left;
  if (n - left > 8 * r) Unwind(in.endOfInputCode);
  uint32_t word = (uint32_t)in.inputBuffer[0] | ((uint32_t)in.inputBuffer[1] << 8) |
                  ((uint32_t)in.inputBuffer[2] << 16) | ((uint32_t)in.inputBuffer[3] << 24);
  // Shifting by 16 drops the word's top bits; n - left <= 16 of them are ever needed.
  return (((word << width) | held) >> offset) & BitMask[n];
}

OutputWindow window;

void FlushOutput(const uint8_t* bytes, int count) {
  CrcFold(bytes, count);
  WriteDecoded(bytes, count);
}

void CheckInputEnd() { UnwindAtInputEnd(9); }

void BeginOutput(int size, OutputEnd end) {
  window.windowFill = 0;
  window.outputBehind = 0;
  window.windowCapacity = size < WindowSize ? size : WindowSize;
  window.outputLeft = size - window.windowCapacity;
  window.strictEnd = end;
  if (end != OutputEndsByStream && size == 0) CheckInputEnd();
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
