// Runs hand-made or fixture streams of the legacy methods through the entry writer's
// decoding path on the stand-in (tests/support/entry_harness.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/entry_harness.h"

inline const std::string DamagedText = "Das Archiv ist besch\xE4" "digt.";

// Through DecodeEntry, with the CRC and size of `expected`.
entrytest::DecodeOutcome DecodeAs(uint16_t method, uint16_t flags,
                                  const std::vector<uint8_t>& compressed,
                                  const std::vector<uint8_t>& expected);

// Fills the whole output ring with non-zero bytes (a stored entry of 32 KB), so that a
// test sees whether a decoder clears the history it promises to be zero.
void DirtyRing();

std::vector<uint8_t> Bytes(const std::string& text);
