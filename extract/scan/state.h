// The one process-wide state record and the small services every part of the run uses.
#pragma once
#include "platform/winapi.h"

struct ExtractorState {
  HINSTANCE instance;
  HWND mainWindow;      // dialog on screen; owner of every message box
  int aborted;          // stop flag and exit code: 0 or 1
  int userCancelled;    // Cancel confirmed in the progress dialog
  int writingEntry;     // an output file is open and being decoded
  HANDLE archiveFile;   // read handle on our own program file
  HANDLE outputFile;    // write handle of the entry being extracted
  char destPath[MAX_PATH + 1];
  int destPathLength;   // trailing backslash included
  char* setupPath;      // first SETUP.EXE written or kept, from AllocBlock
  // Both sums run modulo 2^32 like the sizes they add up: an archive may declare more than
  // 4 GiB in all, and the bar only compares the two.
  DWORD totalBytes;     // survey sum of uncompressed sizes
  DWORD doneBytes;      // output written, and the declared sizes of entries passed over
};

extern ExtractorState state;

// A failure the user must see, over the dialog on screen (the stub's box; mksfx records it).
extern "C" void ErrorBox(const char* text);
// Runs between entries and after every flush. 1 while not aborted; unwinds instead of
// returning when aborted while an entry is written (the progress dialog's pump; mksfx has
// nothing to pump).
int PumpMessages();
char* AllocBlock(int size);
void FreeBlock(void* block);

inline int MaxInt(int a, int b) { return a > b ? a : b; }
void CopyBytes(void* target, const void* source, int count);
int TextLength(const char* text);

extern "C" void WINAPI RunExtractor();
void WalkArchive();
// The program offered to run after extraction: an entry whose last name component is this,
// in any case.
#define SETUP_NAME "SETUP.EXE"
constexpr int SetupNameLength = sizeof SETUP_NAME - 1;
// Working directory for a started SETUP.EXE: setupPath's folder; a drive root keeps its
// backslash. Writes into folder (room for the path's length + 1) and returns its length.
int SetupWorkingDirectory(const char* setupPath, char* folder);
