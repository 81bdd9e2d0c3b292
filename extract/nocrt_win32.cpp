// The stub has no C runtime, but the compiler still emits calls to these for struct
// copies and clears. String instructions keep them small and out of the optimiser's reach,
// which would otherwise turn their own loops back into calls to themselves.
#include <stddef.h>

extern "C" {

void* memcpy(void* target, const void* source, size_t count) {
  void* t = target;
  __asm__ volatile("rep movsb" : "+D"(t), "+S"(source), "+c"(count) : : "memory");
  return target;
}

void* memmove(void* target, const void* source, size_t count) {
  unsigned char* t = (unsigned char*)target;
  const unsigned char* s = (const unsigned char*)source;
  if (t <= s || t >= s + count) return memcpy(target, source, count);
  // Overlapping with the target above the source: copy from the end down.
  const unsigned char* sEnd = s + count - 1;
  unsigned char* tEnd = t + count - 1;
  __asm__ volatile("std\n\trep movsb\n\tcld" : "+D"(tEnd), "+S"(sEnd), "+c"(count) : : "memory");
  return target;
}

void* memset(void* target, int value, size_t count) {
  void* t = target;
  __asm__ volatile("rep stosb" : "+D"(t), "+c"(count) : "a"(value) : "memory");
  return target;
}

int memcmp(const void* a, const void* b, size_t count) {
  const unsigned char* x = (const unsigned char*)a;
  const unsigned char* y = (const unsigned char*)b;
  for (size_t i = 0; i < count; i++) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}
}

// The bytes the build step stamps so that the image's CRC reaches its reference; the
// marker lets the step find them, and nothing reads them at run time.
extern "C" __attribute__((used)) volatile const unsigned char imageCheckPatch[16] = {
    'K', 'o', 'r', 'v', 'a', 'l', 'i', 'n', 'C', 'R', 'C', ':', 0, 0, 0, 0};
