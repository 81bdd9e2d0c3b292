// Black-box readers for the encoder tests: the encoded data goes into a real ZIP file and the
// installed archivers must accept every entry with its CRC.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "builder/zipwriter.h"

namespace oracles {

// An entry of `method` and `flags` holding `compressed`, with CRC and size of `original`.
zipwriter::Entry Entry(const std::string& name, uint16_t method, uint16_t flags,
                       const std::vector<uint8_t>& original, std::vector<uint8_t> compressed);

// Writes the archive to a temporary file and has `unzip -t` and `7z t` test it. Returns an
// empty string when both are content, else what the complaining tool said.
std::string Complaints(const std::vector<zipwriter::Entry>& entries);

}  // namespace oracles
