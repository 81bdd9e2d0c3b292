// The state record and the services every part of the run uses.
#include "extract/state.h"

#include "extract/texts.h"
#include "ui/progress.h"

ExtractorState state;

void ErrorBox(const char* text) {
  // The message belongs to what the progress dialog shows.
  ShowProgressNow();
  MessageBoxA(state.mainWindow, text, TEXT_ERROR_TITLE, MB_OK | MB_ICONERROR);
}

char* AllocBlock(int size) {
  if (size <= 0) return nullptr;
  // Every block carries 1000 spare bytes beyond what was asked for.
  char* block = (char*)GlobalAlloc(GMEM_FIXED, (SIZE_T)size + 1000);
  if (!block) {
    // No caller tests the result; reporting it here and stopping is the sound way out.
    ErrorBox(TEXT_OUT_OF_MEMORY);
    state.aborted = 1;
  }
  return block;
}

void FreeBlock(void* block) {
  if (block) GlobalFree(block);
}

void CopyBytes(void* target, const void* source, int count) {
  char* t = (char*)target;
  const char* s = (const char*)source;
  for (int i = 0; i < count; i++) t[i] = s[i];
}

int TextLength(const char* text) {
  int n = 0;
  while (text[n]) n++;
  return n;
}
