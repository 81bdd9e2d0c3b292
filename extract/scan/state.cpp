// The state record and the small byte helpers every part of the run uses.
#include "extract/scan/state.h"

ExtractorState state;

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
