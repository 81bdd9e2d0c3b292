// The paths the extractor will write, checked before an archive is written or passed: names
// its cleaning would change, names Windows takes for one place, and the room the longest
// path leaves for the destination the user picks.
#pragma once
#include <string>
#include <vector>

#include "builder/source_tree.h"

namespace entrypaths {

// A destination as short as a user can be expected to pick, backslash included.
constexpr const char* ShortDestination = "C:\\A\\";
// Less room than this for the destination is worth a warning: user profiles and program
// folders alone take half of it.
constexpr int ShortRoom = 100;

struct Entry {
  std::string shown;    // for messages: the source path, or "IN.zip: name"
  std::string name;     // the name as meant, UTF-8, '/' separated, a folder's with its final '/'
  std::string written;  // what the extractor writes below its destination (ExtractedPath)
  bool folder = false;
};

struct Problem {
  size_t index;         // into the entries
  std::string why;
};

// The longest destination, trailing backslash included, below which the extractor writes
// every entry: a file's path must stay under 260 characters, a folder it creates (the
// destination too) under 248.
struct Room {
  int characters = 0;
  size_t longest = 0;   // the entry that sets it; only meaningful with entries
};
Room RoomOf(const std::vector<Entry>& entries);
// "extracts into destinations of up to N characters"
std::string RoomText(const Room& room);

// Names the extractor would write otherwise than they are meant, with why and what it makes
// of them.
std::vector<Problem> ChangedNames(const std::vector<Entry>& entries);
// Names it would write to the place of an earlier one: the same name twice, names that
// differ only in case, a folder where another entry is a file. Names it changes are left
// to ChangedNames.
std::vector<Problem> Clashes(const std::vector<Entry>& entries);
// Entries that cannot be extracted even below ShortDestination.
std::vector<Problem> LengthProblems(const std::vector<Entry>& entries);
// All three, each entry's reasons in one.
std::vector<Problem> AllProblems(const std::vector<Entry>& entries);

// The entries of packed sources, as the extractor will write them.
std::vector<Entry> FromItems(const std::vector<sourcetree::Item>& items);

// Throws one Failure that lists the `earlier` lines and then every problem ("shown: why"
// each), in entry order; does nothing when there are none.
void Refuse(const std::vector<Entry>& entries, std::vector<Problem> problems, std::vector<std::string> earlier,
            const std::string& renameOne, const std::string& renameMany);
// The warning when the room is short (one line, without "mksfx: "), else "".
std::string RoomWarning(const std::vector<Entry>& entries, const Room& room);

}  // namespace entrypaths
