// Reporting a broken invariant.
#include "fuzz/invariant.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

void Violated(const char* condition, const std::string& detail) {
  std::fprintf(stderr, "invariant broken: %s\n  %s\n", condition, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzz
