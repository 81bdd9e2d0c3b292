// Reading the program's own file, which carries the archive behind the image: bounded, with
// every failure reported, and the scan for a signature.
#pragma once
#include <stdint.h>

#include "extract/scan/program_file.h"  // SeekFromStart, SeekFromCurrent

// Where the archive ends for reading: the start of a signed file's certificate table, so
// nothing the signature does not cover is ever read; the whole file otherwise.
extern uint32_t archiveEnd;

// A freshly opened archiveFile: position 0, no bound yet.
void BeginArchive();
int ReadArchive(void* buffer, int count);
int SeekArchive(int distance, int from);
// A read at an offset from the start of the file (below 2 GiB, as every seek of ours).
int ReadArchiveAt(uint32_t offset, void* buffer, int count);
uint32_t ArchiveSize();
// Where reading must stop, from the last ArchiveSize without asking the platform again:
// every record is checked against it before the walk moves there.
uint32_t ArchiveLimit();
// Distance to the next signature of kind1 or kind2 from the current position; -1 after a
// failure that was reported, -2 when there is none up to the end of the file.
int FindSignature(uint32_t origin, int kind1, int kind2, const char* notFoundText);
