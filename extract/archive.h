// The only access to the program's own file, which carries the archive behind the image.
#pragma once
#include <stdint.h>

constexpr int SeekFromStart = 0;
constexpr int SeekFromCurrent = 1;

int ReadArchive(void* buffer, int count);
int SeekArchive(int distance, int from);
uint32_t ArchiveSize();
// Distance to the next signature of kind1 or kind2 from the current position; -1 after a
// failure that was reported, -2 when there is none up to the end of the file.
int FindSignature(uint32_t origin, int kind1, int kind2, const char* notFoundText);
