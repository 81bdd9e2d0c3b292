// The libFuzzer entry point of one target; the build names the target's function.
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::KORVALIN_FUZZ_TARGET(data, size);
}
