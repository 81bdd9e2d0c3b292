// The version a stub carries in its Windows version resource, for mksfx --list.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class InputFile;

namespace stubversion {

// The file version of the first version resource of the Windows program at the start of
// `image` ("0.1.0", with a fourth part only when it is not 0), or "" when `image` is no PE32
// program or carries none. Reads nothing outside `image`, whatever its headers claim.
std::string Read(const std::vector<uint8_t>& image);

// What --list shows for the `frontSize` bytes in front of the archive in `file`: the
// version, or "none".
std::string OfFront(const InputFile& file, uint64_t frontSize);

}  // namespace stubversion
