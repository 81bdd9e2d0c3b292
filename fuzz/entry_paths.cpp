// Entry names to the paths the extractor must give them, for the targets that compare its
// runs with what other readers list.
#include "fuzz/entry_paths.h"

#include <vector>

#include "extract/names.h"
#include "extract/state.h"

namespace fuzz {
namespace {

// Code page 1252's 0x80-0x9F as Unicode; the five places Windows leaves unassigned keep
// their C1 value, as its conversion keeps them both ways.
constexpr uint16_t Cp1252Low[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

const std::string NoPath("\0no path", 8);

bool Utf8ToCp1252(const std::string& utf8, std::string& out) {
  out.clear();
  if (!IsWellFormedUtf8(utf8)) return false;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = (unsigned char)utf8[i];
    uint32_t code;
    size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    code = length == 1 ? c : c & (0x7F >> length);
    for (size_t k = 1; k < length; k++) code = (code << 6) | ((unsigned char)utf8[i + k] & 0x3F);
    i += length;
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
      out += (char)code;
      continue;
    }
    int found = -1;
    for (int b = 0; b < 32; b++) {
      if (Cp1252Low[b] == code) found = 0x80 + b;
    }
    if (found < 0) return false;
    out += (char)found;
  }
  return true;
}

std::string BuildPath(const std::string& bytes, bool ansi) {
  std::string name = bytes;
  static const char destination[] = "D:\\Ziel\\";
  CopyBytes(state.destPath, destination, sizeof destination);
  state.destPathLength = (int)sizeof destination - 1;
  char* built = BuildEntryPath(name.data(), (int)name.size(), ansi ? 1 : 0);
  // No path at all: no file can be there, and a run that lost the entry must have said so.
  if (!built) return NoPath;
  std::string path(built + state.destPathLength);
  FreeBlock(built);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::string PathOf(const ListedEntry& entry) {
  if (entry.nameSource == NameSource::Oem) return BuildPath(entry.name, false);
  std::string ansi;
  if (!entry.shownNameValid || !Utf8ToCp1252(entry.shownName, ansi)) return NoPath;
  return BuildPath(ansi, true);
}

}  // namespace fuzz
