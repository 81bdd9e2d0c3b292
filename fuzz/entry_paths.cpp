// Entry names to the paths the extractor must give them, for the targets that compare its
// runs with what other readers list.
#include "fuzz/entry_paths.h"

#include "extract/scan/names.h"
#include "extract/scan/state.h"
#include "lib/cp1252/cp1252.h"

namespace fuzz {

const std::string NoPath("\0no path", 8);

bool Utf8ToCp1252(const std::string& utf8, std::string& out) {
  // The conversion writes '?' for what the code page lacks: a name that comes back other
  // than it went had such a character.
  out = cp1252::FromUtf8(utf8);
  return IsWellFormedUtf8(utf8) && cp1252::ToUtf8(out) == utf8;
}

std::string BuildPath(const std::string& bytes, bool ansi) {
  static const char destination[] = "D:\\Ziel\\";
  CopyBytes(state.destPath, destination, sizeof destination);
  state.destPathLength = (int)sizeof destination - 1;
  char* built = BuildEntryPath(bytes.data(), (int)bytes.size(), ansi ? 1 : 0);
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
