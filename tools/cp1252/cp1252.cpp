// Code page 1252, the program's texts and names, to and from UTF-8.
#include "tools/cp1252/cp1252.h"

#include <cstdint>

namespace {

// Unicode of 0x80..0x9F in code page 1252; the five unassigned bytes keep their C1 value,
// as Windows converts them.
constexpr uint16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Outside 0x80..0x9F a byte's value is already its Unicode value; 0x80 itself gives U+20AC.
uint32_t UnicodeOf(unsigned char c) { return c >= 0x80 && c < 0xA0 ? HighControls[c - 0x80] : c; }

// Three bytes are enough, since the largest value in the table is U+2122. U+00FC becomes C3 BC,
// and U+20AC becomes E2 82 AC.
void PutUtf8(std::string& out, uint32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

}  // namespace

namespace cp1252 {

std::string ToUtf8(const std::string& text) {
  std::string out;
  for (char c : text) PutUtf8(out, UnicodeOf(static_cast<unsigned char>(c)));
  return out;
}

// A character without a place in code page 1252 becomes a single '?', however many bytes it took.
std::string FromUtf8(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t u;
    size_t length;
    if (c < 0x80) {
      u = c;
      length = 1;
    } else if ((c & 0xE0) == 0xC0) {
      u = c & 0x1F;
      length = 2;
    } else if ((c & 0xF0) == 0xE0) {
      u = c & 0x0F;
      length = 3;
    } else if ((c & 0xF8) == 0xF0) {
      u = c & 0x07;
      length = 4;
    } else {
      // A byte that cannot start a sequence costs one '?', and reading resumes at the next byte.
      out += '?';
      i++;
      continue;
    }
    // A sequence cut off by the end of the text gives one '?' for all its remaining bytes.
    if (i + length > text.size()) {
      out += '?';
      break;
    }
    for (size_t k = 1; k < length; k++) u = (u << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    char mapped = '?';
    // U+0080..U+009F must go through the table, as those bytes mean other characters: U+0081 is
    // found there and stays 0x81, while U+0080 is not and becomes '?'.
    if (u < 0x100 && !(u >= 0x80 && u < 0xA0)) {
      mapped = static_cast<char>(u);
    } else {
      for (int k = 0; k < 32; k++) {
        if (HighControls[k] == u) mapped = static_cast<char>(0x80 + k);
      }
    }
    out += mapped;
  }
  return out;
}

}  // namespace cp1252
