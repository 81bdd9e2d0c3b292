// The files and folders named on the command line, as the entries they become.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sourcetree {

struct Item {
  std::string name;        // stored name in code page 850, '/' separated; folders end in '/'
  std::string hostPath;    // where the content is read
  std::string shownPath;   // the path for messages, as the user would type it
  bool folder = false;
  uint64_t size = 0;
  int64_t modified = 0;    // seconds since 1970
  uint32_t attributes = 0; // DOS attributes
  uint64_t device = 0, inode = 0;  // the host file, so that one file given twice is one entry
};

struct Options {
  bool keepRoot = false;   // a folder source's own name becomes the first path component
  std::string exclude;     // a host file never packed (the output being written), may be ""
  // Shell patterns (--exclude) matched against entry names as typed (UTF-8). A pattern
  // ending in '/' matches folders only; one without '/' matches the last part of a name at
  // any depth ("*~", ".git/"); one with '/' matches the whole name ("docs/*.tmp"). What
  // matches is left out, a folder with everything in it.
  std::vector<std::string> excludePatterns;
  // Entries in the order of the sources (each folder's contents in byte order behind it)
  // instead of byte order over all of them: what a list given as @FILE asks for.
  bool statedOrder = false;
  // Patterns matched without regard to case, as a file system that ignores it needs.
  bool caseBlind = false;
  // Where each source came from, for its failures ("liste.txt:3"); "" or missing: the
  // command line.
  std::vector<std::string> origins;
};

// Walks every source (folders recursively, symbolic links followed) and returns the entries
// in the archive's order: stored names in byte order, which puts every folder before its
// contents (or the stated order, see Options). One host file that two sources give under
// the same name becomes one entry, at its first place. Throws Failure, before anything is
// read, for names the archive cannot carry (all of them in one message), a name given twice
// or twice on Windows (which ignores case), an entry of 2 GiB or more, a link loop, a
// dangling link, and files that are neither regular files nor folders.
// With `unmatched`, the patterns that left nothing out are put there.
std::vector<Item> Collect(const std::vector<std::string>& sources, const Options& options,
                          std::vector<std::string>* unmatched = nullptr);

// Which of the patterns an entry name (UTF-8, folders without their final '/') matches
// first, or -1.
int ExcludingPattern(const std::vector<std::string>& patterns, const std::string& name, bool folder,
                     bool caseBlind = false);
inline bool Excluded(const std::vector<std::string>& patterns, const std::string& name, bool folder,
                     bool caseBlind = false) {
  return ExcludingPattern(patterns, name, folder, caseBlind) >= 0;
}

// The sources listed in a file given as @FILE: one path per line, in order; blank lines and
// lines starting with '#' are skipped, a line end of CR LF is taken as LF, a UTF-8 byte order
// mark at the start is dropped. With `lines`, the line number of each source goes there.
// Throws Failure.
std::vector<std::string> ReadList(const std::string& path, std::vector<int>* lines = nullptr);

// The DOS attributes of a host file: folder, or archive with read-only when it is so.
uint32_t DosAttributes(bool folder, bool readOnly);

}  // namespace sourcetree
