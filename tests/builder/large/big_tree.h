// The big tree both large tests pack: a few thousand files, about 200 MB, made on the spot.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bigtree {

struct Tree {
  std::map<std::string, std::vector<uint8_t>> files;  // relative UTF-8 path -> content
  uint64_t bytes = 0;
};

// Writes the tree below `root` (plus an empty folder "ganz leer") and returns what it wrote.
// Deterministic: sizes and kinds come from a counter, not from a clock.
Tree Generate(const std::string& root);

// UTF-8 to code page 1252 for the Latin-1 letters the tree's names use: the stand-in writes
// names in the ANSI code page, as Windows' A calls do.
std::string ToAnsi(const std::string& utf8);

}  // namespace bigtree
