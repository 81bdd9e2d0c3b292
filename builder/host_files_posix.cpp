// The file system through POSIX calls.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "builder/host_files.h"

namespace hostfiles {

bool Stat(const std::string& path, Info& info, std::string& why) {
  struct stat s {};
  if (stat(path.c_str(), &s) != 0) {
    // Saved first, because the lstat below can overwrite errno.
    int error = errno;
    why = std::strerror(error);
    struct stat link {};
    // stat follows links, so ENOENT for a path that lstat still finds as a link means that the
    // target is missing.
    if (error == ENOENT && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      char target[4096];
      // readlink adds no terminating zero, so the string is built from the returned count; a
      // failure (-1) gives an empty target.
      ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
      why = "a dangling symbolic link: its target \"" + std::string(target, n > 0 ? (size_t)n : 0) + "\" does not exist";
    }
    return false;
  }
  info.folder = S_ISDIR(s.st_mode);
  info.regular = S_ISREG(s.st_mode);
  // Looks at the owner's write bit alone, whoever runs the program: mode 0444 is read-only, 0644
  // is not.
  info.readOnly = !(s.st_mode & S_IWUSR);
  info.size = (uint64_t)s.st_size;
  info.modified = s.st_mtime;
  info.device = s.st_dev;
  info.inode = s.st_ino;
  return true;
}

bool ListFolder(const std::string& path, std::vector<std::string>& names, std::string& why) {
  DIR* folder = opendir(path.c_str());
  if (!folder) {
    why = std::strerror(errno);
    return false;
  }
  // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
  // them apart.
  errno = 0;
  while (dirent* child = readdir(folder)) {
    if (std::strcmp(child->d_name, ".") != 0 && std::strcmp(child->d_name, "..") != 0) names.push_back(child->d_name);
  }
  // Taken before closedir, which may change errno. After a failure, names read so far stay in
  // `names`.
  int failure = errno;
  closedir(folder);
  if (failure) why = std::strerror(failure);
  return failure == 0;
}

bool Readable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

bool IsSeparator(char c) { return c == '/'; }

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

size_t LastSeparator(const std::string& path) { return path.rfind('/'); }

std::string ResolvedBaseName(const std::string& path) {
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return "";
  std::string full = resolved;
  // The root "/" leaves an empty name.
  return full.substr(full.rfind('/') + 1);
}

std::string ProgramFolder() {
  std::error_code error;
  // The link exists on Linux; where it cannot be read, the current folder is the answer.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path().string() : self.parent_path().string();
}

}  // namespace hostfiles
