// The program's own file through Win32, on the handle the run opened.
#include "extract/scan/program_file.h"

#include "extract/scan/state.h"

int ProgramFileRead(void* buffer, int count) {
  DWORD done = 0;
  return ReadFile(state.archiveFile, buffer, (DWORD)count, &done, nullptr) && done == (DWORD)count;
}

int ProgramFileSeek(int distance, int from) {
  DWORD method = from == SeekFromStart ? FILE_BEGIN : FILE_CURRENT;
  return SetFilePointer(state.archiveFile, distance, nullptr, method) != 0xFFFFFFFFu;
}

// A file of 4 GiB or more has positions no 32-bit offset reaches: it counts as one whose
// size cannot be had, which refuses it.
uint32_t ProgramFileSize() {
  DWORD high = 0;
  DWORD size = GetFileSize(state.archiveFile, &high);
  return high ? 0xFFFFFFFFu : size;
}
