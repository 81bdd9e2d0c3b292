// What the fixture makers share: the scenario fixtures (mkfixture), the hostile name
// fixtures (mkhostile), the fault matrix's archive, the hostile table and the fuzz seeds.
// Texts, deterministic sample content, entries in any method we encode, walking and moving
// an archive's directory, file input and output, and the main of a maker that looks a
// fixture up by name. The bytes each one makes are part of tests that
// compare trees and transcripts: change a default here and those tests change with it.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/forged_zip.h"

namespace kit {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& text);

// Content that compresses, but not to nothing: runs of `run` bytes of `phrase` (repeated
// from its start at every multiple of its length), every `period`-th run replaced by noise
// from a linear congruential generator started at `seed`.
struct SampleShape {
  const char* phrase;
  size_t run;
  size_t period;
};
Bytes Sample(size_t size, uint32_t seed, const SampleShape& shape);

// zlib's raw deflate with these settings (ZIP's method 8): data we did not encode ourselves.
struct DeflateSettings {
  int level = 9;
  int memLevel = 9;
  int strategy = Z_DEFAULT_STRATEGY;
};

// `content` in `method`: 0 stored, 1 shrunk, 2-5 reduced with factor 1-4, 6 imploded with
// `flags` (window and literal tree), 8 deflated by zlib; any other method keeps the bytes
// as they are, for entries whose method the extractor refuses.
Bytes Encode(const Bytes& content, uint16_t method, uint16_t flags = 0, const DeflateSettings& deflate = {});
// An entry holding `content` encoded so, with its CRC and size.
forged::Entry Compressed(const std::string& name, const Bytes& content, uint16_t method, uint16_t flags = 0,
                            const DeflateSettings& deflate = {});

// a.txt of 32,768 "A" (deflated by zlib), then b.txt whose one match (length 3, distance 3:
// the fixed-code stream 03 22 00) reaches before its own first byte into what a.txt left,
// with the CRC of the "AAA" such a copy would give: only the distance gives it away.
std::vector<forged::Entry> MatchIntoThePreviousEntry();

// The central records a reader finds from the last end record in `zip`: their offsets in
// order, as far as they follow one another; the end record's offset in `endRecord`
// (std::string::npos and no records when there is none).
std::vector<size_t> CentralRecords(const Bytes& zip, size_t& endRecord);
// Info-ZIP's Unicode path extra field: version 1, the CRC-32 of `stored` (the name as the
// record holds it, which the field must match to count), then the name in UTF-8.
Bytes UnicodePathField(const std::string& stored, const std::string& utf8);
// Adds `delta` to the little-endian 32-bit field at `at`.
void Add32(Bytes& b, size_t at, uint32_t delta);
// Moves the local header offset of every central record (but the Zip64 sentinel) and the
// directory offset of the end record by `delta`: the archive put `delta` bytes further
// into a file. False, and nothing changed, when there is no end record.
bool Relocate(Bytes& zip, uint32_t delta);

Bytes ReadFile(const std::string& path);  // empty when it cannot be read
bool WriteFile(const std::string& path, const Bytes& bytes);

// The main of a fixture maker, `TOOL NAME IMAGE OUT [SETUP]`: writes what table[NAME] makes
// of IMAGE to OUT. SETUP, when given, is read into `*setup` first (ignored without one).
using Maker = std::function<Bytes(const Bytes& image)>;
int MakerMain(const char* tool, int argc, char** argv, const std::map<std::string, Maker>& table,
              Bytes* setup = nullptr);

}  // namespace kit
