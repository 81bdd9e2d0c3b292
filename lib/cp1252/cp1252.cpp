// Code page 1252, the program's texts and names, to and from UTF-8.
#include "lib/cp1252/cp1252.h"

#include <cstdint>

namespace {

// Unicode of 0x80..0x9F in code page 1252; the five unassigned bytes keep their C1 value,
// as Windows converts them.
constexpr uint16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Code page 850's upper half as Windows converts it to 1252, best fit for what 1252 lacks:
// read from the system's own conversion (MultiByteToWideChar, then WideCharToMultiByte).
constexpr unsigned char From850[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,  // 80
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xF8, 0xA3, 0xD8, 0xD7, 0x83,  // 90
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0xAE, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,  // A0
    0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xC1, 0xC2, 0xC0, 0xA9, 0xA6, 0xA6, 0x2B, 0x2B, 0xA2, 0xA5, 0x2B,  // B0
    0x2B, 0x2D, 0x2D, 0x2B, 0x2D, 0x2B, 0xE3, 0xC3, 0x2B, 0x2B, 0x2D, 0x2D, 0xA6, 0x2D, 0x2B, 0xA4,  // C0
    0xF0, 0xD0, 0xCA, 0xCB, 0xC8, 0x69, 0xCD, 0xCE, 0xCF, 0x2B, 0x2B, 0xA6, 0x5F, 0xA6, 0xCC, 0xAF,  // D0
    0xD3, 0xDF, 0xD4, 0xD2, 0xF5, 0xD5, 0xB5, 0xFE, 0xDE, 0xDA, 0xDB, 0xD9, 0xFD, 0xDD, 0xAF, 0xB4,  // E0
    0xAD, 0xB1, 0x3D, 0xBE, 0xB6, 0xA7, 0xF7, 0xB8, 0xB0, 0xA8, 0xB7, 0xB9, 0xB3, 0xB2, 0xA6, 0xA0,  // F0
};

uint32_t UnicodeOf(unsigned char c) { return c >= 0x80 && c < 0xA0 ? HighControls[c - 0x80] : c; }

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
  // Names are mostly ASCII, which stays as it is: copied in one piece up to the first byte
  // that is not, and only the rest converted byte by byte.
  size_t ascii = 0;
  while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ascii++;
  std::string out(text, 0, ascii);
  for (size_t i = ascii; i < text.size(); i++) PutUtf8(out, UnicodeOf(static_cast<unsigned char>(text[i])));
  return out;
}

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
      out += '?';
      i++;
      continue;
    }
    if (i + length > text.size()) {
      out += '?';
      break;
    }
    for (size_t k = 1; k < length; k++) u = (u << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    char mapped = '?';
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

char FromCodePage850(char byte) {
  unsigned char c = static_cast<unsigned char>(byte);
  return static_cast<char>(c < 0x80 ? c : From850[c - 0x80]);
}

std::string FromCodePage850(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = FromCodePage850(c);
  return out;
}

}  // namespace cp1252
