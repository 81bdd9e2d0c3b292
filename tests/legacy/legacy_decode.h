// Runs hand-made or fixture streams of the legacy methods through the decoding path.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/decode_harness.h"

inline const std::string DamagedText = "Das Archiv ist besch\xE4" "digt.";

// Through DecodeEntry, with the CRC and size of `expected`.
decodetest::DecodeOutcome DecodeAs(uint16_t method, uint16_t flags,
                                   const std::vector<uint8_t>& compressed,
                                   const std::vector<uint8_t>& expected);

// The bare unwind code of the method's decoder for an entry declaring `size` bytes.
int DecoderCode(uint16_t method, uint16_t flags, const std::vector<uint8_t>& compressed,
                uint32_t size);

// Fills the whole output ring with non-zero bytes (a stored entry of 32 KB), so that a
// test sees whether a decoder clears the history it promises to be zero.
void DirtyRing();

std::vector<uint8_t> Bytes(const std::string& text);
