// What the extractor's own name cleaning makes of each name, and the lengths of the paths.
#include "builder/entry_paths.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "builder/cp850.h"
#include "builder/entry_names.h"
#include "builder/extractor_session.h"
#include "extract/scan/names.h"
#include "lib/cp1252/cp1252.h"

namespace entrypaths {

namespace {

// The path below the destination that the name means: "./" folders left out, as every
// unpacker does, '\' between the folders, a folder's final one left out as the extractor does.
std::string Meant(const std::string& name) {
  std::string path = entrynames::WithoutDotFolders(name);
  // The result can be empty: "./" means the destination itself.
  if (!path.empty() && path.back() == '/') path.pop_back();
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// Why a name cannot be written as it is, from its first part that cannot; "" when no part
// says so on its own.
std::string Why(const std::string& name) {
  std::string body = name;
  if (!body.empty() && body.back() == '/') body.pop_back();
  if (!body.empty() && body[0] == '/') return "an absolute path";
  // Only "C:" alone or before a '/' counts as a drive; "C:x" goes on to WindowsProblem, which
  // refuses the colon.
  if (body.size() >= 2 && body[1] == ':' && (body.size() == 2 || body[2] == '/') && std::isalpha((unsigned char)body[0])) {
    return "a drive letter at its start";
  }
  for (size_t start = 0;;) {
    size_t end = body.find('/', start);
    std::string part = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty()) return "an empty folder name (\"//\")";
    // Tested before WindowsProblem, which would only complain about the dot at the end; "." is
    // passed over below for the same reason.
    if (part == "..") return "\"..\" would lead out of the destination folder";
    if (part != ".") {
      std::string oem, missing;
      // WindowsProblem gets the code page 850 form where there is one, because the device check
      // compares superscript digits by their bytes in that code page.
      std::string problem = entrynames::WindowsProblem(cp850::FromUtf8(part, oem, missing) ? oem : part);
      if (!problem.empty()) return problem;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // A character that code page 1252 lacks does not survive the way there and back, so the two
  // strings differ.
  if (cp1252::ToUtf8(cp1252::FromUtf8(body)) != body) {
    return "the name holds a character that Windows' code page 1252, in which the extractor writes names, lacks";
  }
  return "";
}

std::string Shown(const std::string& written) {
  std::string text = "\"";
  text += cp1252::ToUtf8(written);
  text += '"';
  return text;
}

// The longest destination, trailing backslash included, that this one entry allows; negative when
// the entry is too long by itself. "docs\a.txt" has 10 characters: as a file it leaves 260 - 1 -
// 10 = 249, but its folder "docs" leaves 248 - 1 - 4 = 243, and the smaller counts.
int EntryRoom(const Entry& entry) {
  int length = (int)entry.written.size();
  // No 1 is taken off here: the room includes the destination's trailing backslash, which is not
  // part of the folder's own path.
  if (length == 0) return FolderPathLimit;  // the destination itself
  if (entry.folder) return FolderPathLimit - 1 - length;
  int room = FilePathLimit - 1 - length;
  size_t folder = entry.written.rfind('\\');
  if (folder != std::string::npos) room = std::min(room, FolderPathLimit - 1 - (int)folder);
  return room;
}

}  // namespace

Room RoomOf(const std::vector<Entry>& entries) {
  // The destination is a folder the extractor may have to create as well.
  Room room{FolderPathLimit, 0};
  for (size_t i = 0; i < entries.size(); i++) {
    int here = EntryRoom(entries[i]);
    // With equal room the first entry stays the one named. If no entry leaves less than the
    // destination's own limit, `longest` stays 0 and says nothing.
    if (here < room.characters) room = {here, i};
  }
  return room;
}

std::string RoomText(const Room& room) {
  return "extracts into destinations of up to " + std::to_string(std::max(room.characters, 0)) + " characters";
}

// Where a name goes, as Windows compares names.
std::string Place(const std::string& written) { return entrynames::SameOnWindowsUtf8(cp1252::ToUtf8(written)); }

// Whether the extractor writes the entry exactly where its name means, case included. ChangedNames
// reports the entries that fail this and Clashes leaves them out, so both must use the same test.
bool Kept(const Entry& e) { return cp1252::ToUtf8(e.written) == Meant(e.name); }

std::vector<Problem> ChangedNames(const std::vector<Entry>& entries) {
  std::vector<Problem> problems;
  for (size_t i = 0; i < entries.size(); i++) {
    const Entry& e = entries[i];
    if (Kept(e)) continue;
    std::string why = Why(e.name);
    // The cleaning may change a name for which Why finds no reason; the message then gives only
    // the result.
    problems.push_back({i, (why.empty() ? "" : why + "; ") + "the extractor would write it as " + Shown(e.written)});
  }
  return problems;
}

// Works in two passes: the first records the place of each entry, the second looks up the folders
// each entry needs. They cannot be one, since the file "a" may come after "a/b.txt". The problems
// are therefore not in entry order; AllProblems and Refuse sort them.
std::vector<Problem> Clashes(const std::vector<Entry>& entries) {
  std::vector<Problem> problems;
  // A renamed name is refused already, and its new name may well not meet the others.
  std::map<std::string, size_t> places;
  for (size_t i = 0; i < entries.size(); i++) {
    if (!Kept(entries[i]) || entries[i].written.empty()) continue;
    // emplace leaves an existing place alone, so a third entry of the same name is also compared
    // with the first.
    auto [at, fresh] = places.emplace(Place(entries[i].written), i);
    if (fresh) continue;
    const Entry& first = entries[at->second];
    if (first.folder && entries[i].folder) continue;  // one folder, made twice
    std::string why = first.written == entries[i].written
                          ? "a second entry of this name: the extractor would ask the user whether to replace the first"
                          : "Windows takes it for the same " + std::string(first.folder ? "folder" : "file") + " as \"" +
                                entrynames::Printable(first.name) + "\" (names differ only in case)";
    problems.push_back({i, why});
  }
  for (size_t i = 0; i < entries.size(); i++) {
    if (!Kept(entries[i])) continue;
    const std::string& written = entries[i].written;
    // Looks up each parent folder: "a\b\c.txt" tries "a", then "a\b". A parent without an entry of
    // its own is no problem.
    for (size_t slash = written.find('\\'); slash != std::string::npos; slash = written.find('\\', slash + 1)) {
      auto at = places.find(Place(written.substr(0, slash)));
      if (at != places.end() && !entries[at->second].folder) {
        problems.push_back({i, "needs a folder where the entry \"" + entrynames::Printable(entries[at->second].name) + "\" is a file"});
        break;
      }
    }
  }
  return problems;
}

std::vector<Problem> LengthProblems(const std::vector<Entry>& entries) {
  std::vector<Problem> problems;
  // Five characters. A file without a folder may thus have 254 characters (260 - 1 - 254 = 5),
  // while 255 leave room for only 4 and are reported.
  const int shortest = (int)std::strlen(ShortDestination);
  for (size_t i = 0; i < entries.size(); i++) {
    if (EntryRoom(entries[i]) >= shortest) continue;
    problems.push_back({i, std::to_string(entries[i].written.size()) +
                               " characters below the destination, too long to extract even into " + ShortDestination +
                               " (Windows takes a file's full path under " + std::to_string(FilePathLimit) +
                               " characters, a folder's under " + std::to_string(FolderPathLimit) + ")"});
  }
  return problems;
}

std::vector<Entry> FromItems(const std::vector<sourcetree::Item>& items) {
  std::vector<Entry> entries;
  for (const sourcetree::Item& item : items) {
    // Item names are in code page 850, hence the conversion for `name` and the false (not ANSI)
    // for ExtractedPath. Entries keep the order of the items, so a problem's index fits both.
    entries.push_back({item.shownPath, cp850::ToUtf8(item.name), ExtractedPath(item.name, false), item.folder});
  }
  return entries;
}

std::vector<Problem> AllProblems(const std::vector<Entry>& entries) {
  std::vector<Problem> all = ChangedNames(entries);
  for (const std::vector<Problem>& more : {Clashes(entries), LengthProblems(entries)}) all.insert(all.end(), more.begin(), more.end());
  // Brings each entry's reasons side by side, which the merge below relies on. Being stable, it
  // keeps them in the order changed name, clash, length.
  std::stable_sort(all.begin(), all.end(), [](const Problem& a, const Problem& b) { return a.index < b.index; });
  std::vector<Problem> merged;
  for (const Problem& p : all) {
    if (!merged.empty() && merged.back().index == p.index) merged.back().why += "; " + p.why;
    else merged.push_back(p);
  }
  return merged;
}

void Refuse(const std::vector<Entry>& entries, std::vector<Problem> problems, std::vector<std::string> earlier,
            const std::string& renameOne, const std::string& renameMany) {
  std::stable_sort(problems.begin(), problems.end(), [](const Problem& a, const Problem& b) { return a.index < b.index; });
  // Each problem becomes a line of its own, and RefuseNames counts lines: an entry is counted once
  // only if its reasons were merged before, as AllProblems does.
  for (const Problem& p : problems) earlier.push_back(entrynames::Printable(entries[p.index].shown) + ": " + p.why);
  entrynames::RefuseNames(earlier, renameOne, renameMany);
}

std::string RoomWarning(const std::vector<Entry>& entries, const Room& room) {
  // `room` must come from RoomOf over the same entries. Below ShortRoom it was set by one of them,
  // so `longest` is a valid index.
  if (entries.empty() || room.characters >= ShortRoom) return "";
  return "the longest entry, " + entrynames::Printable(entries[room.longest].shown) + ", lets the archive extract only into destinations of up to " +
         std::to_string(room.characters) + " characters; users who pick a longer one get errors";
}

}  // namespace entrypaths
