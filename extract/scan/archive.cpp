// Reads, seeks and the signature scan over the program's own file.
#include "extract/scan/archive.h"

#include "decode/unwind.h"
#include "extract/scan/imagecheck.h"
#include "extract/scan/program_file.h"
#include "extract/scan/state.h"
#include "extract/scan/texts.h"

uint32_t archiveEnd = 0xFFFFFFFFu;
// The position of archiveFile as our own reads and seeks moved it: the bound above is
// checked without asking the platform.
static uint32_t archivePosition;

// Outside decoding a failure is reported here; while an entry is written the decoder is
// left instead and DecodeEntry reports it.
static int ArchiveFailed() {
  if (state.writingEntry) Unwind(UnwindCorrupt);
  ErrorBox(TEXT_ARCHIVE_DAMAGED);
  state.aborted = 1;
  return 0;
}

int ReadArchive(void* buffer, int count) {
  if (count == 0) return 1;
  if ((uint32_t)count > archiveEnd - archivePosition || archivePosition > archiveEnd) return ArchiveFailed();
  if (!ProgramFileRead(buffer, count)) return ArchiveFailed();
  archivePosition += (uint32_t)count;
  return 1;
}

int SeekArchive(int distance, int from) {
  if (!ProgramFileSeek(distance, from)) return ArchiveFailed();
  archivePosition = from == SeekFromStart ? (uint32_t)distance : archivePosition + (uint32_t)distance;
  return 1;
}

int ReadArchiveAt(uint32_t offset, void* buffer, int count) {
  return SeekArchive((int)offset, SeekFromStart) && ReadArchive(buffer, count);
}

// The file's size as the last query found it.
static uint32_t knownSize;

uint32_t ArchiveSize() {
  uint32_t size = ProgramFileSize();
  if (size == 0xFFFFFFFFu) {
    ErrorBox(TEXT_ARCHIVE_DAMAGED);
    state.aborted = 1;
    return size;
  }
  knownSize = size;
  return size < archiveEnd ? size : archiveEnd;
}

uint32_t ArchiveLimit() { return knownSize < archiveEnd ? knownSize : archiveEnd; }

void BeginArchive() {
  archiveEnd = 0xFFFFFFFFu;
  archivePosition = 0;
  knownSize = 0;
}

int FindSignature(uint32_t origin, int kind1, int kind2, const char* notFoundText) {
  uint8_t buffer[1024];
  uint32_t size = ArchiveSize();
  if (state.aborted) return -1;
  uint32_t left = size - origin;
  int before = 0, chunkLength = 0, i = 0, matchState = 0;
  int checkImage = origin == 0;
  if (checkImage) ImageCheckBegin();
  for (;;) {
    if (i == chunkLength) {
      before += chunkLength;
      if (left == 0) {
        ErrorBox(notFoundText);
        state.aborted = 1;
        return -2;
      }
      int n = left < 1024 ? (int)left : 1024;
      if (!ReadArchive(buffer, n)) return -1;
      left -= (uint32_t)n;
      chunkLength = n;
      i = 0;
    }
    uint8_t b = buffer[i++];
    if (checkImage) ImageCheckByte(b);
    // "P" and "K" as numbers: the letters written together would be half a signature.
    const int P = 0x50, K = 0x4B;
    int restart = b == P ? 1 : 0;
    switch (matchState) {
      case 0: matchState = restart; break;
      case 1: matchState = b == K ? 2 : restart; break;
      case 2: matchState = b == kind1 ? 3 : (b == kind2 ? 4 : restart); break;
      case 3: matchState = b == kind1 + 1 ? 5 : restart; break;
      default: matchState = b == kind2 + 1 ? 5 : restart; break;
    }
    if (matchState == 5) break;
  }
  if (!SeekArchive(i - chunkLength - 4, SeekFromCurrent)) return -1;
  int distance = before + i - 4;
  if (checkImage && !ImageCheckPassed((uint32_t)distance)) {
    if (!state.aborted) ErrorBox(TEXT_IMAGE_DAMAGED);
    state.aborted = 1;
    return -1;
  }
  return distance;
}
