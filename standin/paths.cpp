// Windows path resolution over mapped drives: the current directory, GetFullPathNameA and
// the translation of a Windows path into a host path.
#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "standin/host_internal.h"

namespace {

std::map<char, std::string> drives;  // upper-case letter -> host folder
std::string currentDirectory = "C:\\";

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// The part after a drive root ("X:\"): duplicate separators merged, "." and ".." applied, a
// single dot at the end of an inner folder name dropped, and trailing dots and blanks of the
// last name removed, the way Windows normalises a path. A trailing separator stays.
std::string Collapse(const std::string& root, const std::string& rest) {
  // One pass over the names between separators, kept as views of `rest`: every file call
  // comes through here.
  const std::string_view all(rest);
  std::vector<std::string_view> kept;
  kept.reserve(16);
  bool anyName = false;
  for (size_t start = 0; start < all.size();) {
    if (all[start] == '\\') {
      start++;
      continue;
    }
    size_t end = all.find('\\', start);
    if (end == std::string_view::npos) end = all.size();
    std::string_view p = all.substr(start, end - start);
    bool final = end == all.size();  // the last name, without a separator behind it
    anyName = true;
    start = end;
    if (p == ".") continue;
    if (p == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    if (!final && p.back() == '.') p.remove_suffix(1);
    kept.push_back(p);
  }
  bool trailingSeparator = anyName && all.back() == '\\';

  std::string out = root;
  for (size_t i = 0; i < kept.size(); i++) {
    if (i > 0) out += '\\';
    out.append(kept[i]);
  }
  if (trailingSeparator && !kept.empty()) out += '\\';
  while (out.size() > root.size() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  return out;
}

bool InvalidNameCharacter(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u < 0x20 || std::strchr("<>:\"|?*", c) != nullptr;
}

std::string Folded(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) c = static_cast<char>(host::detail::UpperAnsi(static_cast<unsigned char>(c)));
  return folded;
}

// The names of one host folder by their case-blind form, with the folder's identity and
// last change when they were read. An extraction creates thousands of names in one folder
// and looks up each before creating it: reading the folder for every lookup would cost the
// square of its size. The stand-in's own creations are added as they happen; any other
// change moves the folder's time and has it read again.
struct FolderNames {
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed{};
  bool sure = false;  // read after the folder's last change had ended
  std::map<std::string, std::string> byFolded;  // of several spellings, the first in byte order
};
std::map<std::string, FolderNames> folderNames;

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

const FolderNames* NamesIn(const std::string& folder) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  FolderNames& names = folderNames[folder];
  if (names.sure && names.device == st.st_dev && names.inode == st.st_ino && SameTime(names.changed, st.st_mtim)) {
    return &names;
  }
  // The file system stamps changes with a coarse clock: a change later within the tick of
  // the folder's time would not move it, so names read within that tick are read again.
  timespec now;
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  names.device = st.st_dev;
  names.inode = st.st_ino;
  names.changed = st.st_mtim;
  names.sure = now.tv_sec > st.st_mtim.tv_sec ||
               (now.tv_sec == st.st_mtim.tv_sec && now.tv_nsec > st.st_mtim.tv_nsec);
  names.byFolded.clear();
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      auto [it, added] = names.byFolded.emplace(Folded(name), name);
      if (!added && name < it->second) it->second = name;
    }
    closedir(dir);
  }
  return &names;
}

// Whether `name` exists in the host folder `folder`, spelt in any letter case; if so, `name`
// becomes the spelling on disk. The exact spelling wins; of several others (made outside the
// stand-in, Windows could not hold them side by side) the first in byte order. `absent`
// tells a name found in no spelling in a folder that is there.
bool ExistingName(const std::string& folder, std::string& name, bool& absent) {
  absent = false;
  struct stat st;
  if (lstat((folder + '/' + name).c_str(), &st) == 0) return true;
  const FolderNames* names = NamesIn(folder);
  for (int attempt = 0; names != nullptr; attempt++) {
    auto found = names->byFolded.find(Folded(name));
    if (found == names->byFolded.end()) {
      absent = true;
      return false;
    }
    if (lstat((folder + '/' + found->second).c_str(), &st) == 0) {
      name = found->second;
      return true;
    }
    if (attempt > 0) return false;
    // Removed from outside since the folder was read: read it again.
    folderNames.erase(folder);
    names = NamesIn(folder);
  }
  return false;
}

void SplitHostPath(const std::string& hostPath, std::string& folder, std::string& name) {
  size_t slash = hostPath.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
  name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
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

bool ToHostPath(const std::string& name, std::string& hostPath, DWORD& error, size_t limit, bool* lastAbsent) {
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
  bool absent = false;  // of the name last looked up
  while (start < rest.size()) {
    size_t end = rest.find('\\', start);
    if (end == std::string::npos) end = rest.size();
    std::string name = rest.substr(start, end - start);
    absent = false;
    if (onDisk) onDisk = ExistingName(out, name, absent);
    out += '/';
    out += name;
    start = end + 1;
  }
  if (lastAbsent != nullptr) *lastAbsent = absent;
  hostPath = out;
  return true;
}

void NameMade(const std::string& hostPath) {
  std::string folder, name;
  SplitHostPath(hostPath, folder, name);
  auto it = folderNames.find(folder);
  if (it == folderNames.end()) return;
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) {
    folderNames.erase(it);
    return;
  }
  // The names were read or checked in this very call, before the name was made: they are
  // the folder's as it is now. (Another change within the same tick, made outside the
  // stand-in, would go unseen; setup through host:: forgets everything instead.)
  it->second.changed = st.st_mtim;
  it->second.sure = true;
  auto [entry, added] = it->second.byFolded.emplace(Folded(name), name);
  if (!added && name < entry->second) entry->second = name;
}

void NameGone(const std::string& hostPath) {
  std::string folder, name;
  SplitHostPath(hostPath, folder, name);
  folderNames.erase(folder);
}

void ForgetFolderNames() { folderNames.clear(); }

std::string ModuleHostPath() {
  std::string hostPath;
  DWORD error;
  if (modulePath.empty() || !ToHostPath(modulePath, hostPath, error, SIZE_MAX)) return "";
  return hostPath;
}

std::string ModuleWindowsPath() { return modulePath; }

void ResetPaths() {
  folderNames.clear();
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
  host::detail::Called("GetCurrentDirectoryA");
  DWORD length = static_cast<DWORD>(currentDirectory.size());
  if (size < length + 1) return length + 1;
  std::memcpy(buffer, currentDirectory.c_str(), length + 1);
  return length;
}

BOOL SetCurrentDirectoryA(LPCSTR name) {
  host::detail::Called("SetCurrentDirectoryA", name);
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
  host::detail::Called("GetFullPathNameA", name);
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
