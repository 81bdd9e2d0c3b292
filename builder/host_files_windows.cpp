// The file system through the wide-character Win32 calls: names with any character, paths
// past MAX_PATH, read-only from the file's attribute, identity from volume and file index.
#include "builder/host_files.h"

#include "builder/wide_windows.h"

namespace hostfiles {

namespace {

// 100-nanosecond steps from 1601 to seconds from 1970, rounded down.
int64_t UnixSeconds(FILETIME time) {
  int64_t ticks = (int64_t)(((uint64_t)time.dwHighDateTime << 32) | time.dwLowDateTime) - 116444736000000000LL;
  // Division truncates toward zero, so times before 1970 are negated and rounded up first: -1 tick
  // gives -(10000000 / 10000000) = -1, not 0.
  return ticks >= 0 ? ticks / 10000000 : -((-ticks + 9999999) / 10000000);
}

}  // namespace

bool Stat(const std::string& path, Info& info, std::string& why) {
  // FILE_FLAG_BACKUP_SEMANTICS in the call below is what lets CreateFileW open folders; without it
  // Stat would fail on each of them.
  std::wstring name = wide::Path(path);
  // No access asked: this reads the attributes only, of files that others hold open as well.
  HANDLE file = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // Saved before GetFileAttributesW, which can replace the last error.
    DWORD error = GetLastError();
    why = wide::ErrorText(error);
    // CreateFileW above follows a link to its target, while this call describes the link itself,
    // so it can succeed where the open failed.
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      why = "a dangling symbolic link or junction: " + why;
    }
    return false;
  }
  BY_HANDLE_FILE_INFORMATION about{};
  bool known = GetFileInformationByHandle(file, &about);
  // Taken before GetFileType and CloseHandle can change it; it has a meaning only when `known` is
  // false.
  DWORD error = GetLastError();
  DWORD type = GetFileType(file);
  CloseHandle(file);
  if (!known) {
    why = wide::ErrorText(error);
    return false;
  }
  info.folder = (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.regular = !info.folder && type == FILE_TYPE_DISK;
  info.readOnly = (about.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  info.size = ((uint64_t)about.nFileSizeHigh << 32) | about.nFileSizeLow;
  info.modified = UnixSeconds(about.ftLastWriteTime);
  // A file index is unique only within its volume, so both values must be compared to tell whether
  // two paths are one file.
  info.device = about.dwVolumeSerialNumber;
  info.inode = ((uint64_t)about.nFileIndexHigh << 32) | about.nFileIndexLow;
  return true;
}

bool ListFolder(const std::string& path, std::vector<std::string>& names, std::string& why) {
  WIN32_FIND_DATAW found;
  // The search already delivers its first entry here, hence the do-while that handles `found`
  // before asking for the next.
  HANDLE search = FindFirstFileW(wide::Path(Join(path, "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    why = wide::LastErrorText();
    return false;
  }
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(wide::ToUtf8(name));
  } while (FindNextFileW(search, &found));
  // FindNextFileW returns zero at the end and on failure alike. The error code, read before
  // FindClose, separates them: ERROR_NO_MORE_FILES is the normal end.
  DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) {
    why = wide::ErrorText(error);
    return false;
  }
  return true;
}

bool Readable(const std::string& path) {
  // Tests by really opening the file, so one that another program holds without sharing reads
  // counts as unreadable. So does a folder, as FILE_FLAG_BACKUP_SEMANTICS is not given.
  HANDLE file = CreateFileW(wide::Path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // Nothing is added after a colon: "C:" and "x" give "C:x", relative to the current folder of
  // that drive, whereas "C:\x" would mean its root.
  return IsSeparator(folder.back()) || folder.back() == ':' ? folder + name : folder + "\\" + name;
}

size_t LastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

std::string ResolvedBaseName(const std::string& path) {
  std::wstring full = wide::FullPath(wide::FromUtf8(path));
  if (full.empty()) return "";
  while (!full.empty() && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  // The colon counts as a separator for drive roots: "C:\" has been trimmed to "C:", which leaves
  // an empty name.
  size_t slash = full.find_last_of(L"\\/:");
  return wide::ToUtf8(slash == std::wstring::npos ? full : full.substr(slash + 1));
}

std::string ProgramFolder() {
  std::wstring self(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, self.data(), (DWORD)self.size());
  // Cuts the buffer to the characters written. On failure n is 0, no separator is found and the
  // result is ".".
  self.resize(n);
  size_t slash = self.find_last_of(L"\\/");
  return wide::ToUtf8(slash == std::wstring::npos ? L"." : self.substr(0, slash));
}

}  // namespace hostfiles
