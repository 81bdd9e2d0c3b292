// The walk over the sources: stat, names, attributes, duplicate checks and the order.
#include "builder/source_tree.h"

#include <algorithm>
#include <map>
#include <set>

#include "builder/cp850.h"
#include "builder/entry_names.h"
#include "builder/failure.h"
#include "builder/host_files.h"
#include "builder/input_file.h"
#include "builder/shell_pattern.h"
#include "builder/zip_reader.h"
#include "extract/scan/records.h"

namespace sourcetree {

namespace {

constexpr uint64_t EntryLimit = 0x80000000u;  // 2 GiB: the extractor reads sizes as signed

struct FileId {
  uint64_t device;
  uint64_t inode;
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
  std::vector<bool> patternUsed;      // per --exclude pattern: it left something out
};

// Whether the walk leaves this name out, noting the pattern that did.
bool Leaves(Walk& walk, const std::string& utf8Name, bool folder) {
  int pattern = ExcludingPattern(walk.options->excludePatterns, utf8Name, folder, walk.options->caseBlind);
  if (pattern < 0) return false;
  walk.patternUsed[(size_t)pattern] = true;
  return true;
}

using hostfiles::Join;

bool HoldsArchive(const std::string& path) {
  try {
    zipreader::Read(InputFile(path));
    return true;
  } catch (const Failure&) {
    return false;
  }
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
         const std::string& utf8Name, const hostfiles::Info& info);

void AddFolderContents(Walk& walk, const std::string& hostPath, const std::string& shown, const std::string& prefix,
                       const std::string& utf8Prefix, const hostfiles::Info& info) {
  FileId id{info.device, info.inode};
  for (const FileId& a : walk.ancestors) {
    if (!(a < id) && !(id < a)) throw Failure(shown, "a symbolic link leads back into a folder that contains it");
  }
  std::vector<std::string> children;
  std::string why;
  if (!hostfiles::ListFolder(hostPath, children, why)) throw Failure(shown, why);
  walk.ancestors.push_back(id);
  for (const std::string& child : children) {
    std::string childHost = Join(hostPath, child), childShown = Join(shown, child), utf8Name = utf8Prefix + child;
    hostfiles::Info childInfo;
    if (!hostfiles::Stat(childHost, childInfo, why)) {
      if (Leaves(walk, utf8Name, false)) continue;
      throw Failure(childShown, why);
    }
    if (walk.haveExcluded && childInfo.device == walk.excluded.device && childInfo.inode == walk.excluded.inode) {
      // The archive being written never packs itself: an earlier one is left out, and any
      // other file there would be lost to the package.
      if (!HoldsArchive(childHost)) throw Failure(childShown, "is the output file, which the package would replace; give -o another name");
      continue;
    }
    if (Leaves(walk, utf8Name, childInfo.folder)) continue;
    Add(walk, childHost, childShown, prefix + Component(walk, child, childShown), utf8Name, childInfo);
  }
  walk.ancestors.pop_back();
}

void Add(Walk& walk, const std::string& hostPath, const std::string& shown, const std::string& name,
         const std::string& utf8Name, const hostfiles::Info& info) {
  Item item;
  item.hostPath = hostPath;
  item.shownPath = shown;
  item.modified = info.modified;
  item.device = info.device;
  item.inode = info.inode;
  if (info.folder) {
    item.folder = true;
    item.name = name + "/";
    item.attributes = DosAttributes(true, info.readOnly);
    walk.items.push_back(item);
    AddFolderContents(walk, hostPath, shown, item.name, utf8Name + "/", info);
    return;
  }
  if (!info.regular) throw Failure(shown, "neither a file nor a folder");
  if (info.size >= EntryLimit) {
    throw Failure(shown, "2 GiB or larger; the extractor takes entries of that size for damage");
  }
  item.name = name;
  item.size = info.size;
  item.attributes = DosAttributes(false, info.readOnly);
  walk.items.push_back(item);
}

// The last path component of a source as typed ("dir/", "./dir", "/abs/dir" -> "dir").
std::string BaseName(std::string path) {
  while (path.size() > 1 && hostfiles::IsSeparator(path.back())) path.pop_back();
  size_t slash = hostfiles::LastSeparator(path);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base == "." || base == ".." || base.empty() || (base.size() == 1 && hostfiles::IsSeparator(base[0]))) {
    std::string resolved = hostfiles::ResolvedBaseName(path);
    if (!resolved.empty()) base = resolved;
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

uint32_t DosAttributes(bool folder, bool readOnly) {
  if (folder) return AttributeFolder;
  return AttributeArchive | (readOnly ? AttributeReadOnly : 0);
}

std::vector<Item> Collect(const std::vector<std::string>& sources, const Options& options,
                          std::vector<std::string>* unmatched) {
  Walk walk;
  walk.options = &options;
  walk.patternUsed.assign(options.excludePatterns.size(), false);
  hostfiles::Info excluded;
  std::string unused;
  if (!options.exclude.empty() && hostfiles::Stat(options.exclude, excluded, unused)) {
    walk.excluded = {excluded.device, excluded.inode};
    walk.haveExcluded = true;
  }
  for (size_t i = 0; i < sources.size(); i++) {
    const std::string& source = sources[i];
    size_t first = walk.items.size();
    try {
      hostfiles::Info info;
      std::string why;
      if (!hostfiles::Stat(source, info, why)) throw Failure(source, why);
      if (walk.haveExcluded && info.device == walk.excluded.device && info.inode == walk.excluded.inode) {
        throw Failure(source, "is the output file itself");
      }
      if (info.folder && !options.keepRoot) {
        AddFolderContents(walk, source, source, "", "", info);
      } else {
        std::string base = BaseName(source);
        if (Leaves(walk, base, info.folder)) continue;
        Add(walk, source, source, Component(walk, base, source), base, info);
      }
    } catch (const Failure& failure) {
      // A source from a list: the list and its line, so that the line can be mended.
      if (i < options.origins.size() && !options.origins[i].empty()) throw Failure(options.origins[i] + ": " + failure.what());
      throw;
    }
    if (options.statedOrder) ByName(walk.items.begin() + (long)first, walk.items.end());
  }
  if (unmatched) {
    unmatched->clear();
    for (size_t i = 0; i < walk.patternUsed.size(); i++) {
      if (!walk.patternUsed[i]) unmatched->push_back(options.excludePatterns[i]);
    }
  }
  std::sort(walk.badNames.begin(), walk.badNames.end());
  entrynames::RefuseNames(walk.badNames, "rename it", "rename them");
  if (!options.statedOrder) ByName(walk.items.begin(), walk.items.end());
  CheckUnique(walk.items);
  return walk.items;
}

namespace {

// Lower case for ASCII and for the Latin-1 letters in UTF-8 (C3 80 to C3 9E but for the
// multiplication sign): what a case-blind comparison of these names needs.
std::string FoldCase(std::string text) {
  for (size_t i = 0; i < text.size(); i++) {
    unsigned char c = (unsigned char)text[i];
    if (c >= 'A' && c <= 'Z') text[i] = (char)(c + 32);
    if (c == 0xC3 && i + 1 < text.size()) {
      unsigned char next = (unsigned char)text[i + 1];
      if (next >= 0x80 && next <= 0x9E && next != 0x97) text[i + 1] = (char)(next + 0x20);
      i++;
    }
  }
  return text;
}

}  // namespace

int ExcludingPattern(const std::vector<std::string>& patterns, const std::string& typedName, bool folder, bool caseBlind) {
  std::string name = caseBlind ? FoldCase(typedName) : typedName;
  size_t slash = name.rfind('/');
  std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  for (size_t i = 0; i < patterns.size(); i++) {
    std::string pattern = caseBlind ? FoldCase(patterns[i]) : patterns[i];
    bool foldersOnly = pattern.size() > 1 && pattern.back() == '/';
    if (foldersOnly) pattern.pop_back();
    if (foldersOnly && !folder) continue;
    if (pattern.find('/') == std::string::npos) {
      if (shellpattern::Matches(pattern, last, false)) return (int)i;
    } else {
      if (pattern[0] == '/') pattern.erase(0, 1);
      if (shellpattern::Matches(pattern, name, true)) return (int)i;
    }
  }
  return -1;
}

std::vector<std::string> ReadList(const std::string& path, std::vector<int>* lines) {
  std::vector<uint8_t> bytes = ReadWholeFile(path, path);
  std::vector<std::string> sources;
  std::string text(bytes.begin(), bytes.end()), line;
  // Notepad and other Windows editors begin UTF-8 with a byte order mark.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  int number = 0;
  if (lines) lines->clear();
  for (size_t at = 0; at < text.size();) {
    number++;
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    sources.push_back(line);
    if (lines) lines->push_back(number);
  }
  if (sources.empty()) throw Failure(path, "the list names no sources");
  return sources;
}

}  // namespace sourcetree
