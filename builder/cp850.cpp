// Code page 850 to Unicode and back; the lower half is ASCII.
#include "builder/cp850.h"

#include <cstdint>

namespace cp850 {

namespace {

// Unicode code point of each byte 0x80 to 0xFF.
constexpr uint16_t Upper[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// The lead byte tells the length and each further byte carries six bits: 0xE9 becomes 0xC3 0xA9,
// and 0x2591 becomes 0xE2 0x96 0x91.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += (char)c;
  } else if (c < 0x800) {
    out += (char)(0xC0 | c >> 6);
    out += (char)(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += (char)(0xE0 | c >> 12);
    out += (char)(0x80 | ((c >> 6) & 0x3F));
    out += (char)(0x80 | (c & 0x3F));
  } else {
    out += (char)(0xF0 | c >> 18);
    out += (char)(0x80 | ((c >> 12) & 0x3F));
    out += (char)(0x80 | ((c >> 6) & 0x3F));
    out += (char)(0x80 | (c & 0x3F));
  }
}

// Decodes one UTF-8 sequence at text[i] and advances i. False for malformed input:
// stray continuation bytes, overlong forms, surrogates, truncated sequences.
bool NextCodePoint(const std::string& text, size_t& i, uint32_t& c) {
  unsigned char lead = (unsigned char)text[i];
  int extra;
  // 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only start overlong forms, and from
  // 0xF5 on the value would exceed 0x10FFFF.
  if (lead < 0x80) extra = 0;
  else if (lead >= 0xC2 && lead < 0xE0) extra = 1;
  else if (lead >= 0xE0 && lead < 0xF0) extra = 2;
  else if (lead >= 0xF0 && lead < 0xF5) extra = 3;
  else return false;
  if (i + extra >= text.size()) return false;  // the sequence runs past the end
  // Keeps the payload bits of the lead: mask 0x1F, 0x0F or 0x07 for one, two or three further
  // bytes.
  c = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int k = 1; k <= extra; k++) {
    unsigned char b = (unsigned char)text[i + k];
    if ((b & 0xC0) != 0x80) return false;
    c = c << 6 | (b & 0x3F);
  }
  static const uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
  // Catches what the lead byte alone does not show: 0xE0 0x80 0x80 decodes to 0, below the 0x800
  // where three bytes start, and 0xF4 0x90 0x80 0x80 to 0x110000.
  if (c < smallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
  // Moves only on success, so after a false return i still points at the start of the bad
  // sequence.
  i += extra + 1;
  return true;
}

}  // namespace

bool FromUtf8(const std::string& utf8, std::string& oem, std::string& missing) {
  oem.clear();
  missing.clear();
  size_t i = 0;
  while (i < utf8.size()) {
    size_t start = i;
    uint32_t c;
    // missing is still empty here, which lets the caller tell malformed text from a character
    // without a code.
    if (!NextCodePoint(utf8, i, c)) return false;
    if (c < 0x80) {
      oem += (char)c;
      continue;
    }
    int code = -1;
    // The index in Upper gives the code: U+00E9 stands at index 2, so it becomes 0x82. No value
    // occurs twice, so the search need not stop at the match.
    for (int k = 0; k < 128; k++) {
      if (Upper[k] == c) code = 0x80 + k;
    }
    if (code < 0) {
      missing = utf8.substr(start, i - start);
      return false;
    }
    oem += (char)code;
  }
  return true;
}

bool IsUtf8(const std::string& text) {
  size_t i = 0;
  uint32_t c;
  while (i < text.size()) {
    if (!NextCodePoint(text, i, c)) return false;
  }
  return true;
}

std::string ToUtf8(const std::string& oem) {
  std::string out;
  // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative and pass as
  // ASCII.
  for (unsigned char b : oem) AppendUtf8(out, b < 0x80 ? b : Upper[b - 0x80]);
  return out;
}

}  // namespace cp850
