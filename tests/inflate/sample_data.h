// Inputs for the compressors in the tests, made from a seed: text, binary structures,
// random bytes and long runs, in the sizes that matter to a 32 KB window.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace samples {

using Bytes = std::vector<uint8_t>;

inline Bytes Text(size_t size, uint32_t seed) {
  static const char* const words[] = {
      "das", "Archiv", "wird", "entpackt", "und", "the", "quick", "brown", "fox", "jumps", "over",
      "lazy", "dog", "Verzeichnis", "Datei", "ersetzt", "werden", "setup", "install", "program",
      "a", "of", "to", "in", "is", "it", "that", "with", "for", "as", "on", "Korvalin", "window",
      "buffer", "segment", "Huffman", "code", "length", "distance", "literal", "block", "stream"};
  std::mt19937 rng(seed);
  Bytes out;
  out.reserve(size + 16);
  int column = 0;
  while (out.size() < size) {
    const char* w = words[rng() % (sizeof words / sizeof *words)];
    for (const char* p = w; *p; p++) out.push_back((uint8_t)*p);
    column += 1;
    unsigned r = rng() % 16;
    out.push_back(r == 0 ? '.' : r == 1 ? ',' : ' ');
    if (column > 8 + (int)(rng() % 6)) {
      out.push_back('\r');
      out.push_back('\n');
      column = 0;
    }
  }
  out.resize(size);
  return out;
}

// Something like a program file: tables of little-endian numbers with small steps, padding,
// repeated records and a few random stretches.
inline Bytes Binary(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out;
  out.reserve(size + 4096);
  while (out.size() < size) {
    switch (rng() % 4) {
      case 0: {
        uint32_t v = rng(), step = rng() % 64;
        for (int i = 0, n = 16 + (int)(rng() % 200); i < n; i++, v += step) {
          for (int b = 0; b < 4; b++) out.push_back((uint8_t)(v >> (8 * b)));
        }
        break;
      }
      case 1: out.insert(out.end(), 16 + rng() % 600, 0); break;
      case 2: {
        Bytes record(8 + rng() % 40);
        for (uint8_t& b : record) b = (uint8_t)rng();
        for (int i = 0, n = 2 + (int)(rng() % 30); i < n; i++) {
          record[0] = (uint8_t)i;
          out.insert(out.end(), record.begin(), record.end());
        }
        break;
      }
      default:
        for (int i = 0, n = 1 + (int)(rng() % 300); i < n; i++) out.push_back((uint8_t)rng());
    }
  }
  out.resize(size);
  return out;
}

inline Bytes Random(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (uint8_t& b : out) b = (uint8_t)rng();
  return out;
}

// Runs of one byte value, from 1 to 40,000 bytes long: lengths and distances at their limits.
inline Bytes Runs(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out;
  out.reserve(size);
  while (out.size() < size) {
    size_t n = rng() % 3 == 0 ? 1 + rng() % 40000 : 1 + rng() % 300;
    out.insert(out.end(), n, (uint8_t)(rng() % 4));
  }
  out.resize(size);
  return out;
}

// Text, binary, runs and random stretches one after the other.
inline Bytes Mixed(size_t size, uint32_t seed) {
  Bytes out;
  uint32_t part = seed;
  while (out.size() < size) {
    Bytes piece;
    switch (part % 4) {
      case 0: piece = Text(300000, part); break;
      case 1: piece = Binary(200000, part); break;
      case 2: piece = Runs(150000, part); break;
      default: piece = Random(50000, part); break;
    }
    out.insert(out.end(), piece.begin(), piece.end());
    part++;
  }
  out.resize(size);
  return out;
}

struct Sample {
  std::string name;
  Bytes bytes;
};

// The mix every compressor is run over; `several` adds the input of a few megabytes.
inline std::vector<Sample> Standard(bool several) {
  std::vector<Sample> list = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"text 200 KB", Text(200000, 1)},
      {"binary 150 KB", Binary(150000, 2)},
      {"random 100 KB", Random(100000, 3)},
      {"runs 300 KB", Runs(300000, 4)},
      {"text 32 KB - 1", Text(32767, 5)},
      {"text 32 KB", Text(32768, 5)},
      {"text 32 KB + 1", Text(32769, 5)},
      {"runs 32 KB", Runs(32768, 6)},
  };
  if (several) list.push_back({"mixed 3 MB", Mixed(3 << 20, 7)});
  return list;
}

}  // namespace samples
