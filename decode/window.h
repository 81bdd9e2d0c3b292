// The 32 KB output ring: back references read from it, full segments go to the file
// with their CRC, progress and a pass of the message pump.
#pragma once
#include <stdint.h>

constexpr int WindowSize = 32768;

struct OutputWindow {
  uint8_t windowBytes[WindowSize];
  int windowFill;
  int windowCapacity;
  int outputLeft;
  int strictEnd;
};

extern OutputWindow window;

void BeginOutput(int size, int strictEnd);
void PutBytes(const uint8_t* source, int count);
void CopyMatch(int distance, int length);
void WriteOutput(const uint8_t* bytes, int count);
void CheckInputEnd();

inline void PutByte(uint8_t b) {
  if (window.windowFill + 1 < window.windowCapacity) {
    window.windowBytes[window.windowFill++] = b;
  } else {
    PutBytes(&b, 1);
  }
}
