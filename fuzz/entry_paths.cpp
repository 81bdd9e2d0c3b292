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
  if (ansi) {
    // BuildEntryPath reads OEM bytes: each 1252 byte goes in as an OEM byte the stand-in
    // converts back to it. A character code page 850 cannot give has no such byte yet.
    static const std::vector<int> oemOf = [] {
      std::vector<int> table(256, -1);
      for (int b = 0xFF; b >= 0x80; b--) {
        char from = (char)b, to = 0;
        OemToCharBuffA(&from, &to, 1);
        if ((unsigned char)to >= 0x80) table[(unsigned char)to] = b;
      }
      return table;
    }();
    for (char& c : name) {
      unsigned char u = (unsigned char)c;
      if (u < 0x80) continue;
      if (oemOf[u] < 0) return NoPath;
      c = (char)oemOf[u];
    }
  }
  static const char destination[] = "D:\\Ziel\\";
  CopyBytes(state.destPath, destination, sizeof destination);
  state.destPathLength = (int)sizeof destination - 1;
  char* built = BuildEntryPath(name.data(), (int)name.size());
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
