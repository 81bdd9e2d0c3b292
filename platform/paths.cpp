// Windows path resolution over mapped drives: the current directory, GetFullPathNameA and
// the translation of a Windows path into a host path.
#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/host_internal.h"

namespace {

std::map<char, std::string> drives;  // upper-case letter -> host folder
std::string currentDirectory = "C:\\";

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// The part after a drive root ("X:\"): duplicate separators merged, "." and ".." applied, a
// single dot at the end of an inner folder name dropped, and trailing dots and blanks of the
// last name removed, the way Windows normalises a path. A trailing separator stays.
std::string Collapse(const std::string& root, const std::string& rest) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : rest) {
    if (c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  bool trailingSeparator = part.empty() && !parts.empty();
  if (!part.empty()) parts.push_back(part);

  std::vector<std::string> kept;
  for (size_t i = 0; i < parts.size(); i++) {
    bool final = i + 1 == parts.size() && !trailingSeparator;
    const std::string& p = parts[i];
    if (p == ".") {
      if (final) trailingSeparator = false;
      continue;
    }
    if (p == "..") {
      if (!kept.empty()) kept.pop_back();
      if (final) trailingSeparator = false;
      continue;
    }
    if (!final && p.back() == '.') {
      kept.push_back(p.substr(0, p.size() - 1));
    } else {
      kept.push_back(p);
    }
  }

  std::string out = root;
  for (size_t i = 0; i < kept.size(); i++) {
    if (i > 0) out += '\\';
    out += kept[i];
  }
  if (trailingSeparator && !kept.empty()) out += '\\';
  while (out.size() > root.size() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  return out;
}

bool InvalidNameCharacter(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u < 0x20 || std::strchr("<>:\"|?*", c) != nullptr;
}

bool SameNameIgnoringCase(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] != '\0' && i < b.size(); i++) {
    if (host::detail::UpperAnsi(static_cast<unsigned char>(a[i])) !=
        host::detail::UpperAnsi(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return a[i] == '\0' && i == b.size();
}

// Whether `name` exists in the host folder `folder`, spelt in any letter case; if so, `name`
// becomes the spelling on disk. The exact spelling wins; of several others (made outside the
// stand-in, Windows could not hold them side by side) the first in byte order.
bool ExistingName(const std::string& folder, std::string& name) {
  struct stat st;
  if (lstat((folder + '/' + name).c_str(), &st) == 0) return true;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  std::string found;
  while (const dirent* entry = readdir(dir)) {
    if (SameNameIgnoringCase(entry->d_name, name) && (found.empty() || entry->d_name < found)) {
      found = entry->d_name;
    }
  }
  closedir(dir);
  if (found.empty()) return false;
  name = found;
  return true;
}

std::string modulePath;
bool longPathsAbort = true;

}  // namespace

namespace host::detail {

bool FullWindowsPath(const std::string& name, std::string& full) {
  if (name.empty()) return false;
  std::string p = name;
  for (char& c : p) {
    if (c == '/') c = '\\';
  }
  // UNC and device paths have no drive to map; the stand-in does not resolve them.
  if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\') return false;

  std::string combined;
  if (p.size() >= 2 && IsLetter(p[0]) && p[1] == ':') {
    if (p.size() >= 3 && p[2] == '\\') {
      combined = p;
    } else {
      // Drive-relative: against the current directory when it is on that drive, else
      // against the drive's root (no per-drive directories are kept).
      std::string base = Upper(p[0]) == Upper(currentDirectory[0])
                             ? currentDirectory
                             : std::string(1, p[0]) + ":\\";
      if (base.back() != '\\') base += '\\';
      combined = base + p.substr(2);
    }
  } else if (p[0] == '\\') {
    combined = currentDirectory.substr(0, 2) + p;
  } else {
    combined = currentDirectory;
    if (combined.back() != '\\') combined += '\\';
    combined += p;
  }
  full = Collapse(combined.substr(0, 3), combined.substr(3));
  return true;
}

bool PathLengthAccepted(const char* path, const char* call, DWORD& error) {
  size_t length = std::strlen(path);
  if (length < MAX_PATH) return true;
  if (longPathsAbort) {
    std::fprintf(stderr, "stand-in: %s was given a path of %zu characters (Windows takes at most %d): %.80s...\n",
                 call, length, MAX_PATH - 1, path);
    std::abort();
  }
  error = ERROR_FILENAME_EXCED_RANGE;
  return false;
}

bool ToHostPath(const std::string& name, std::string& hostPath, DWORD& error, size_t limit) {
  if (limit != SIZE_MAX && !PathLengthAccepted(name.c_str(), "a file call", error)) return false;
  std::string full;
  if (!FullWindowsPath(name, full)) {
    error = name.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME;
    return false;
  }
  if (full.size() + 1 > limit) {
    error = ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  auto drive = drives.find(Upper(full[0]));
  if (drive == drives.end()) {
    error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  std::string out = drive->second;
  std::string rest = full.substr(3);
  while (!rest.empty() && rest.back() == '\\') rest.pop_back();
  for (char c : rest) {
    if (InvalidNameCharacter(c)) {
      error = ERROR_INVALID_NAME;
      return false;
    }
  }
  // Each name is looked up case-blind, as Windows does: an existing file or folder is found
  // under the spelling it was created with, and a new one takes the spelling given.
  size_t start = 0;
  bool onDisk = true;
  while (start < rest.size()) {
    size_t end = rest.find('\\', start);
    if (end == std::string::npos) end = rest.size();
    std::string name = rest.substr(start, end - start);
    if (onDisk) onDisk = ExistingName(out, name);
    out += '/';
    out += name;
    start = end + 1;
  }
  hostPath = out;
  return true;
}

std::string ModuleHostPath() {
  std::string hostPath;
  DWORD error;
  if (modulePath.empty() || !ToHostPath(modulePath, hostPath, error, SIZE_MAX)) return "";
  return hostPath;
}

std::string ModuleWindowsPath() { return modulePath; }

void ResetPaths() {
  longPathsAbort = true;
  drives.clear();
  currentDirectory = "C:\\";
  modulePath.clear();
}

}  // namespace host::detail

namespace host {

void MapDrive(char drive, const std::string& hostFolder) {
  std::string folder = hostFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  drives[Upper(drive)] = folder;
}

std::string HostPath(const std::string& windowsPath) {
  std::string hostPath;
  DWORD error;
  if (!detail::ToHostPath(windowsPath, hostPath, error, SIZE_MAX)) return "";
  return hostPath;
}

void SetCurrentDirectory(const std::string& windowsPath) {
  std::string full;
  if (!detail::FullWindowsPath(windowsPath, full)) return;
  if (full.size() > 3 && full.back() == '\\') full.pop_back();
  currentDirectory = full;
}

std::string CurrentDirectory() { return currentDirectory; }

void SetModulePath(const std::string& windowsPath) { modulePath = windowsPath; }

void SetLongPathsAbort(bool abort) { longPathsAbort = abort; }

}  // namespace host

using host::detail::SetError;

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  DWORD length = static_cast<DWORD>(currentDirectory.size());
  if (size < length + 1) return length + 1;
  std::memcpy(buffer, currentDirectory.c_str(), length + 1);
  return length;
}

BOOL SetCurrentDirectoryA(LPCSTR name) {
  std::string hostPath;
  DWORD error;
  // Windows keeps the current directory with a final backslash, all within MAX_PATH: a name
  // without one may be a character shorter.
  size_t length = name == nullptr ? 0 : std::strlen(name);
  size_t limit = length > 0 && name[length - 1] == '\\' ? MAX_PATH : MAX_PATH - 1;
  if (name == nullptr || !host::detail::ToHostPath(name, hostPath, error, limit)) {
    SetError(name == nullptr ? ERROR_INVALID_PARAMETER : error);
    return FALSE;
  }
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) {
    SetError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetError(ERROR_DIRECTORY);
    return FALSE;
  }
  host::SetCurrentDirectory(name);
  return TRUE;
}

DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart) {
  if (host::detail::CallFails(host::Call::FullPath)) {
    SetError(ERROR_INVALID_NAME);
    return 0;
  }
  std::string full;
  if (name == nullptr || !host::detail::FullWindowsPath(name, full)) {
    SetError(ERROR_INVALID_NAME);
    return 0;
  }
  DWORD length = static_cast<DWORD>(full.size());
  if (size < length + 1) return length + 1;
  std::memcpy(buffer, full.c_str(), length + 1);
  if (filePart != nullptr) {
    char* last = std::strrchr(buffer, '\\');
    *filePart = last != nullptr && last[1] != '\0' ? last + 1 : nullptr;
  }
  return length;
}
