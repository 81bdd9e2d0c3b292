// The walk over the sources: stat, names, attributes, duplicate checks and the order.
#include "builder/source_tree.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "builder/cp850.h"
#include "builder/entry_names.h"
#include "builder/failure.h"
#include "builder/input_file.h"

namespace sourcetree {

namespace {

constexpr uint64_t EntryLimit = 0x80000000u;  // 2 GiB: the extractor reads sizes as signed

struct FileId {
  dev_t device;
  ino_t inode;
  bool operator<(const FileId& other) const {
    return device != other.device ? device < other.device : inode < other.inode;
  }
};

struct Walk {
  const Options* options = nullptr;
  FileId excluded{};
  bool haveExcluded = false;
  std::vector<Item> items;
  std::vector<FileId> ancestors;  // folders on the current path, for link loops
  std::vector<std::string> badNames;  // "path: why" for every name the archive cannot carry
};

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// stat, with a dangling link told apart from a missing file: the message names the link.
bool StatOf(const std::string& path, struct stat& info, std::string& why) {
  if (stat(path.c_str(), &info) == 0) return true;
  int error = errno;
  why = std::strerror(error);
  struct stat link {};
  if (error == ENOENT && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    why = "a dangling symbolic link: its target \"" + std::string(target, n > 0 ? (size_t)n : 0) + "\" does not exist";
  }
  return false;
}

// The stored name of one path component, checked for what Windows and the archive accept.
// A name that fails is noted and the walk goes on, so that one message can list them all.
std::string Component(Walk& walk, const std::string& utf8, const std::string& shown) {
  std::string problem = entrynames::OemProblem(utf8);
  if (!problem.empty()) {
    walk.badNames.push_back(shown + ": " + problem);
    return utf8;
  }
  std::string oem = entrynames::ToOem(utf8, shown);
  problem = entrynames::WindowsProblem(oem);
  if (!problem.empty()) walk.badNames.push_back(shown + ": " + problem);
  return oem;
}

void Add(Walk& walk, const std::string& hostPath, const std::string& shown, const std::string& name,
         const std::string& utf8Name, const struct stat& info);

void AddFolderContents(Walk& walk, const std::string& hostPath, const std::string& shown, const std::string& prefix,
                       const std::string& utf8Prefix, const struct stat& info) {
  FileId id{info.st_dev, info.st_ino};
  for (const FileId& a : walk.ancestors) {
    if (!(a < id) && !(id < a)) throw Failure(shown, "a symbolic link leads back into a folder that contains it");
  }
  DIR* folder = opendir(hostPath.c_str());
  if (!folder) throw Failure(shown, std::strerror(errno));
  std::vector<std::string> children;
  errno = 0;
  while (dirent* child = readdir(folder)) {
    if (std::strcmp(child->d_name, ".") != 0 && std::strcmp(child->d_name, "..") != 0) children.push_back(child->d_name);
  }
  int failure = errno;
  closedir(folder);
  if (failure) throw Failure(shown, std::strerror(failure));
  walk.ancestors.push_back(id);
  for (const std::string& child : children) {
    std::string childHost = Join(hostPath, child), childShown = Join(shown, child), utf8Name = utf8Prefix + child;
    struct stat childInfo {};
    std::string why;
    if (!StatOf(childHost, childInfo, why)) {
      if (Excluded(walk.options->excludePatterns, utf8Name, false)) continue;
      throw Failure(childShown, why);
    }
    if (walk.haveExcluded && childInfo.st_dev == walk.excluded.device && childInfo.st_ino == walk.excluded.inode) {
      continue;  // the archive being written never packs itself
    }
    if (Excluded(walk.options->excludePatterns, utf8Name, S_ISDIR(childInfo.st_mode))) continue;
    Add(walk, childHost, childShown, prefix + Component(walk, child, childShown), utf8Name, childInfo);
  }
  walk.ancestors.pop_back();
}

void Add(Walk& walk, const std::string& hostPath, const std::string& shown, const std::string& name,
         const std::string& utf8Name, const struct stat& info) {
  Item item;
  item.hostPath = hostPath;
  item.shownPath = shown;
  item.modified = info.st_mtime;
  item.device = info.st_dev;
  item.inode = info.st_ino;
  if (S_ISDIR(info.st_mode)) {
    item.folder = true;
    item.name = name + "/";
    item.attributes = DosAttributes(true, info.st_mode);
    walk.items.push_back(item);
    AddFolderContents(walk, hostPath, shown, item.name, utf8Name + "/", info);
    return;
  }
  if (!S_ISREG(info.st_mode)) throw Failure(shown, "neither a file nor a folder");
  if ((uint64_t)info.st_size >= EntryLimit) {
    throw Failure(shown, "2 GiB or larger; the extractor takes entries of that size for damage");
  }
  item.name = name;
  item.size = (uint64_t)info.st_size;
  item.attributes = DosAttributes(false, info.st_mode);
  walk.items.push_back(item);
}

// The last path component of a source as typed ("dir/", "./dir", "/abs/dir" -> "dir").
std::string BaseName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base == "." || base == ".." || base.empty() || base == "/") {
    char resolved[4096];
    if (realpath(path.c_str(), resolved)) {
      std::string full = resolved;
      base = full.substr(full.rfind('/') + 1);
    }
  }
  return base;
}

void CheckUnique(std::vector<Item>& items) {
  // Folders given by two sources merge into one entry, and so does one file given twice
  // (a list that names a file first and then its folder); anything else twice is an error.
  std::vector<Item> unique;
  std::map<std::string, size_t> first;
  for (Item& item : items) {
    auto [at, fresh] = first.emplace(item.name, unique.size());
    if (!fresh) {
      const Item& earlier = unique[at->second];
      if (item.folder && earlier.folder) continue;
      if (!item.folder && !earlier.folder && item.device == earlier.device && item.inode == earlier.inode) continue;
      throw Failure(item.shownPath, "gives the entry \"" + cp850::ToUtf8(item.name) + "\" a second time (first from " +
                                        earlier.shownPath + ")");
    }
    unique.push_back(std::move(item));
  }
  items = std::move(unique);
  std::map<std::string, const Item*> seen;
  for (const Item& item : items) {
    std::string key = entrynames::SameOnWindows(item.folder ? item.name.substr(0, item.name.size() - 1) : item.name);
    auto [at, fresh] = seen.emplace(key, &item);
    if (!fresh) {
      throw Failure(item.shownPath, "Windows takes it for the same " + std::string(item.folder ? "folder" : "file") +
                                        " as " + at->second->shownPath + " (names differ only in case)");
    }
  }
}

void ByName(std::vector<Item>::iterator begin, std::vector<Item>::iterator end) {
  std::stable_sort(begin, end, [](const Item& a, const Item& b) { return a.name < b.name; });
}

}  // namespace

uint32_t DosAttributes(bool folder, uint32_t mode) {
  if (folder) return 0x10;
  return 0x20 | ((mode & S_IWUSR) ? 0 : 0x01);
}

std::vector<Item> Collect(const std::vector<std::string>& sources, const Options& options) {
  Walk walk;
  walk.options = &options;
  struct stat excluded {};
  if (!options.exclude.empty() && stat(options.exclude.c_str(), &excluded) == 0) {
    walk.excluded = {excluded.st_dev, excluded.st_ino};
    walk.haveExcluded = true;
  }
  for (const std::string& source : sources) {
    size_t first = walk.items.size();
    struct stat info {};
    std::string why;
    if (!StatOf(source, info, why)) throw Failure(source, why);
    if (walk.haveExcluded && info.st_dev == walk.excluded.device && info.st_ino == walk.excluded.inode) {
      throw Failure(source, "is the output file itself");
    }
    if (S_ISDIR(info.st_mode) && !options.keepRoot) {
      AddFolderContents(walk, source, source, "", "", info);
    } else {
      std::string base = BaseName(source);
      if (Excluded(options.excludePatterns, base, S_ISDIR(info.st_mode))) continue;
      Add(walk, source, source, Component(walk, base, source), base, info);
    }
    if (options.statedOrder) ByName(walk.items.begin() + (long)first, walk.items.end());
  }
  std::sort(walk.badNames.begin(), walk.badNames.end());
  if (walk.badNames.size() == 1) throw Failure(walk.badNames[0] + "; rename it");
  if (!walk.badNames.empty()) {
    std::string message = std::to_string(walk.badNames.size()) + " names cannot be stored in the archive; rename them:";
    for (const std::string& line : walk.badNames) message += "\n  " + line;
    throw Failure(message);
  }
  if (!options.statedOrder) ByName(walk.items.begin(), walk.items.end());
  CheckUnique(walk.items);
  return walk.items;
}

bool Excluded(const std::vector<std::string>& patterns, const std::string& name, bool folder) {
  size_t slash = name.rfind('/');
  std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  for (std::string pattern : patterns) {
    bool foldersOnly = pattern.size() > 1 && pattern.back() == '/';
    if (foldersOnly) pattern.pop_back();
    if (foldersOnly && !folder) continue;
    if (pattern.find('/') == std::string::npos) {
      if (fnmatch(pattern.c_str(), last.c_str(), 0) == 0) return true;
    } else {
      if (pattern[0] == '/') pattern.erase(0, 1);
      if (fnmatch(pattern.c_str(), name.c_str(), FNM_PATHNAME) == 0) return true;
    }
  }
  return false;
}

std::vector<std::string> ReadList(const std::string& path) {
  std::vector<uint8_t> bytes = ReadWholeFile(path, path);
  std::vector<std::string> sources;
  std::string text(bytes.begin(), bytes.end()), line;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    sources.push_back(line);
  }
  if (sources.empty()) throw Failure(path, "the list names no sources");
  return sources;
}

}  // namespace sourcetree
