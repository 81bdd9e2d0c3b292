// What mksfx asks of the file system it runs on: one implementation for POSIX systems
// (host_files_posix.cpp) and one for Windows (host_files_windows.cpp). Paths and names are
// UTF-8 on both; Windows gets them through its wide-character calls.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace hostfiles {

struct Info {
  bool folder = false;
  bool regular = false;            // a plain file (not a device, pipe or socket)
  bool readOnly = false;           // its owner cannot write it, or it has the read-only attribute
  uint64_t size = 0;
  int64_t modified = 0;            // seconds since 1970, UTC
  uint64_t device = 0, inode = 0;  // the same for two paths of one file
};

// Symbolic links followed. On failure `why` says what is wrong, for a dangling link what it
// points to.
bool Stat(const std::string& path, Info& info, std::string& why);
// The names in a folder, without "." and "..", in no particular order.
bool ListFolder(const std::string& path, std::vector<std::string>& names, std::string& why);
bool Readable(const std::string& path);

bool IsSeparator(char c);
// `folder` and `name` joined with the host's separator (none after one already there).
std::string Join(const std::string& folder, const std::string& name);
// Where the last separator is, std::string::npos for none.
size_t LastSeparator(const std::string& path);
// The last component of the absolute form of a path such as "." or "..", "" if it has none.
std::string ResolvedBaseName(const std::string& path);
// The folder that holds the running program.
std::string ProgramFolder();

}  // namespace hostfiles
