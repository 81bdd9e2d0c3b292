// What a fuzz target does when an invariant does not hold: it says which one and aborts, so
// that libFuzzer keeps the input and the replay program fails.
#pragma once
#include <string>

namespace fuzz {

[[noreturn]] void Violated(const char* condition, const std::string& detail);

}  // namespace fuzz

#define FUZZ_REQUIRE(condition, detail)                          \
  do {                                                           \
    if (!(condition)) fuzz::Violated(#condition, (detail));      \
  } while (0)
