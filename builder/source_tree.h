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
};

struct Options {
  bool keepRoot = false;   // a folder source's own name becomes the first path component
  std::string exclude;     // a host file never packed (the output being written), may be ""
};

// Walks every source (folders recursively, symbolic links followed) and returns the entries
// in the archive's order: stored names in byte order, which puts every folder before its
// contents. Throws Failure, before anything is read, for a name the archive cannot carry, a
// name given twice or twice on Windows (which ignores case), an entry of 2 GiB or more, a
// link loop, and files that are neither regular files nor folders.
std::vector<Item> Collect(const std::vector<std::string>& sources, const Options& options);

// The DOS attributes of a host file: folder, read-only when it cannot be written, archive.
uint32_t DosAttributes(bool folder, uint32_t mode);

}  // namespace sourcetree
