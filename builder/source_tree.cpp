// The walk over the sources: stat, names, attributes, duplicate checks and the order.
#include "builder/source_tree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "builder/entry_names.h"
#include "builder/failure.h"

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
  FileId excluded{};
  bool haveExcluded = false;
  std::vector<Item> items;
  std::vector<FileId> ancestors;  // folders on the current path, for link loops
};

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

struct stat StatOf(const std::string& path, const std::string& shown) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) throw Failure(shown, std::strerror(errno));
  return info;
}

// The stored name of one path component, checked for what Windows and the archive accept.
std::string Component(const std::string& utf8, const std::string& shown) {
  std::string oem = entrynames::ToOem(utf8, shown);
  std::string problem = entrynames::WindowsProblem(oem);
  if (!problem.empty()) throw Failure(shown, problem);
  return oem;
}

void Add(Walk& walk, const std::string& hostPath, const std::string& shown, const std::string& name,
         const struct stat& info);

void AddFolderContents(Walk& walk, const std::string& hostPath, const std::string& shown,
                       const std::string& prefix, const struct stat& info) {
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
    std::string childHost = Join(hostPath, child), childShown = Join(shown, child);
    struct stat childInfo = StatOf(childHost, childShown);
    if (walk.haveExcluded && childInfo.st_dev == walk.excluded.device && childInfo.st_ino == walk.excluded.inode) {
      continue;  // the archive being written never packs itself
    }
    Add(walk, childHost, childShown, prefix + Component(child, childShown), childInfo);
  }
  walk.ancestors.pop_back();
}

void Add(Walk& walk, const std::string& hostPath, const std::string& shown, const std::string& name,
         const struct stat& info) {
  Item item;
  item.hostPath = hostPath;
  item.shownPath = shown;
  item.modified = info.st_mtime;
  if (S_ISDIR(info.st_mode)) {
    item.folder = true;
    item.name = name + "/";
    item.attributes = DosAttributes(true, info.st_mode);
    walk.items.push_back(item);
    AddFolderContents(walk, hostPath, shown, item.name, info);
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
  // Folders given by two sources merge into one entry; anything else twice is an error.
  std::vector<Item> unique;
  for (Item& item : items) {
    if (!unique.empty() && unique.back().name == item.name) {
      if (item.folder && unique.back().folder) continue;
      throw Failure(item.shownPath, "gives the entry \"" + item.name + "\" a second time (first from " +
                                        unique.back().shownPath + ")");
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

}  // namespace

uint32_t DosAttributes(bool folder, uint32_t mode) {
  if (folder) return 0x10;
  return 0x20 | ((mode & S_IWUSR) ? 0 : 0x01);
}

std::vector<Item> Collect(const std::vector<std::string>& sources, const Options& options) {
  Walk walk;
  struct stat excluded {};
  if (!options.exclude.empty() && stat(options.exclude.c_str(), &excluded) == 0) {
    walk.excluded = {excluded.st_dev, excluded.st_ino};
    walk.haveExcluded = true;
  }
  for (const std::string& source : sources) {
    struct stat info = StatOf(source, source);
    if (walk.haveExcluded && info.st_dev == walk.excluded.device && info.st_ino == walk.excluded.inode) {
      throw Failure(source, "is the output file itself");
    }
    if (S_ISDIR(info.st_mode) && !options.keepRoot) {
      AddFolderContents(walk, source, source, "", info);
    } else {
      Add(walk, source, source, Component(BaseName(source), source), info);
    }
  }
  std::stable_sort(walk.items.begin(), walk.items.end(),
                   [](const Item& a, const Item& b) { return a.name < b.name; });
  CheckUnique(walk.items);
  return walk.items;
}

}  // namespace sourcetree
