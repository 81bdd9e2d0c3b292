// Memory outside decoding: blocks from the system for names, paths, texts and the survey table.
#include "extract/scan/state.h"
#include "extract/scan/texts.h"

char* AllocBlock(int size) {
  if (size <= 0) return nullptr;
  // Every block carries 1000 spare bytes beyond what was asked for.
  char* block = (char*)GlobalAlloc(GMEM_FIXED, (SIZE_T)size + 1000);
  if (!block) {
    // Every caller gives up its step on null; the message is shown here, once, for all of them.
    ErrorBox(TEXT_OUT_OF_MEMORY);
    state.aborted = 1;
  }
  return block;
}

void FreeBlock(void* block) {
  if (block) GlobalFree(block);
}
