// A byte in the body of the stub's image that nothing runs or reads before the self-check:
// the file description in its version resource. A change there must be caught by the check
// alone, and unlike a fixed offset it does not move into code when the image's layout does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace imagebytes {

inline size_t QuietImageByte(const std::vector<uint8_t>& image) {
  static const char text[] = "Selbstentpacker";  // UTF-16LE in the resource
  for (size_t at = 0; at + 2 * (sizeof text - 1) <= image.size(); at++) {
    size_t i = 0;
    while (i < sizeof text - 1 && image[at + 2 * i] == (uint8_t)text[i] && image[at + 2 * i + 1] == 0) i++;
    if (i == sizeof text - 1) return at + 2 * 5;  // the "t"
  }
  throw std::runtime_error("the image carries no version resource");
}

}  // namespace imagebytes
