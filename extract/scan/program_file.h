// The program's own file as the operating system hands it out: every byte of the image and
// the archive comes through these three calls. The stub's definitions read its open handle
// with Win32; mksfx, which runs the same scan over a file it checks, defines its own
// (unmangled, so that a build can name them to the linker).
#pragma once
#include <stdint.h>

constexpr int SeekFromStart = 0;
constexpr int SeekFromCurrent = 1;

// 1 when exactly `count` bytes were read at the current position.
extern "C" int ProgramFileRead(void* buffer, int count);
// 1 when the position moved by `distance` from the start or from where it is.
extern "C" int ProgramFileSeek(int distance, int from);
// The file's length, 0xFFFFFFFF when it cannot be found out.
extern "C" uint32_t ProgramFileSize();
