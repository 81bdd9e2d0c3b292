// The calls the extractor makes into the stand-in, one line each (the name, and the path
// for a call on one), written to the file that KORVALIN_CALL_TRACE names: what two builds
// do on the same archive can be compared call by call (bench/call_counts.py).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "standin/host_internal.h"

namespace host::detail {

void Called(const char* name, const char* path) {
  static std::FILE* const out = [] {
    const char* file = std::getenv("KORVALIN_CALL_TRACE");
    std::FILE* stream = file && *file ? std::fopen(file, "w") : nullptr;
    if (stream) std::setvbuf(stream, nullptr, _IOFBF, 1 << 16);
    return stream;
  }();
  if (!out) return;
  std::fputs(name, out);
  if (path) {
    std::fputc(' ', out);
    std::fputs(path, out);
  }
  std::fputc('\n', out);
  // The process ends by _exit, which leaves stdio's buffers unwritten.
  if (std::strcmp(name, "ExitProcess") == 0) std::fflush(out);
}

}  // namespace host::detail
