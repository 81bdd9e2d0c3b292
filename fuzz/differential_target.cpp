// The whole run on the stand-in checked against an independent reading of the same bytes
// (fuzz/zip_reader.h: end record from the end, the central directory it names, the local
// headers): what another unpacker would see in the archive.
//
// Always, as in whole_run: nothing outside the destination. When the run exits 0:
//   - the reader accepts the archive. The extractor finds the central directory by walking
//     the local headers, but takes the archive as whole only when the end record behind
//     that directory is whole, is the file's last, names that directory's offset and size
//     and counts its records; the reader finds that record from the end and reads the same
//     directory through it. (A comment followed by more than 64 KB of other bytes would hide
//     the record from the reader; the inputs are far shorter.)
//   - nothing is written that the reader does not list: every file left is a listed file
//     entry's, with that entry's size and CRC, and its local header is where the entry
//     says; every folder left is a listed folder entry's or a parent of a listed path;
//   - if no entry failed (no error, no stop question), nothing is lost: every listed file
//     entry's path holds the first such entry's size and CRC (later entries of the same
//     path meet the replace question, answered No, exactly once each), and every listed
//     folder entry's folder exists.
// Entries are matched by path: a listed name goes through the extractor's own name
// cleaning (BuildEntryPath, which the entry_path target checks on its own) to the path it
// must have below D:\Ziel; the stand-in finds names case-blind as Windows does (B.TXT is
// the file b.txt), so paths are matched case-blind too.
//
// Where the two may differ, and why that is no fault:
//   - The extractor refuses or fails an entry the reader lists (exit 1, or a failure the
//     user went on after): it is stricter about the local headers, sizes, methods, names
//     and paths, and reports what it refuses. No loss is claimed then.
//   - A run that ends with exit 1 may have written what the reader does not list, and the
//     reader may refuse its archive: the extractor reads its central directory as it
//     extracts and meets a damaged end (no end record, counts or offsets that differ, a
//     later end record) only after the entries before it, which stay, as they do for any
//     damage found late. Only the whole-run checks apply then.
//   - Volume labels are listed but make nothing, as the extractor skips them.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "extract/names.h"
#include "extract/state.h"
#include "extract/texts.h"
#include "fuzz/invariant.h"
#include "fuzz/stand_in_run.h"
#include "fuzz/targets.h"
#include "fuzz/zip_reader.h"
#include "platform/host.h"

namespace fuzz {
namespace {

// The host path below the destination that the extractor gives a stored name.
std::string PathOf(const std::string& name) {
  static const char destination[] = "D:\\Ziel\\";
  CopyBytes(state.destPath, destination, sizeof destination);
  state.destPathLength = (int)sizeof destination - 1;
  char* built = BuildEntryPath(name.data(), (int)name.size());
  // No path at all: no file can be there, and a run that lost the entry must have said so.
  if (!built) return std::string("\0no path", 8);
  std::string path(built + state.destPathLength);
  FreeBlock(built);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// Paths as Windows tells them apart: letter case aside (code page 1252, as lstrcmpiA).
struct CaseBlind {
  bool operator()(const std::string& a, const std::string& b) const { return lstrcmpiA(a.c_str(), b.c_str()) < 0; }
};
bool SamePath(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

bool IsReplaceQuestion(const std::string& text) {
  static const std::string head = TEXT_REPLACE_1;
  return text.compare(0, head.size(), head) == 0;
}

}  // namespace

int FuzzDifferential(const uint8_t* data, size_t size) {
  std::vector<uint8_t> program;
  RunEnded ended = RunAndCheck(data, size, program);
  // Whether an entry failed, and how often the replace question came, before anything
  // below calls the stand-in again.
  bool failed = false;
  size_t replaceQuestions = 0;
  for (const host::BoxRecord& record : host::MessageBoxes()) {
    if (IsReplaceQuestion(record.text)) {
      replaceQuestions++;
    } else if (record.text != TEXT_START_SETUP) {
      failed = true;
    }
  }
  const std::map<std::string, Found> left = LeftInDestination();
  const std::map<std::string, Found, CaseBlind> tree(left.begin(), left.end());

  Listing listing = ReadZipListing(program.data(), program.size());
  static const bool trace = std::getenv("KORVALIN_FUZZ_TRACE") != nullptr;
  if (trace) {
    std::fprintf(stderr, "  reader: %s\n", listing.accepted
                                               ? (std::to_string(listing.entries.size()) + " entries").c_str()
                                               : ("refused, " + listing.refusal).c_str());
  }
  if (ended.code != 0) return 0;
  FUZZ_REQUIRE(listing.accepted, "exit 0, but the reader refuses the archive: " + listing.refusal);

  std::vector<std::string> paths;
  std::set<std::string, CaseBlind> folders;  // every folder a listed entry may make
  for (const ListedEntry& entry : listing.entries) {
    paths.push_back(PathOf(entry.name));
    if (entry.IsVolumeLabel()) continue;
    const std::string& path = paths.back();
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      folders.insert(path.substr(0, slash));
    }
    if (entry.IsFolder()) folders.insert(path);
  }

  for (const auto& [path, found] : tree) {
    if (found.folder) {
      FUZZ_REQUIRE(folders.count(path), "a folder no listed entry makes: " + path);
      continue;
    }
    bool listed = false;
    for (size_t i = 0; i < listing.entries.size() && !listed; i++) {
      const ListedEntry& entry = listing.entries[i];
      listed = entry.IsFile() && entry.localHeaderFound && SamePath(paths[i], path) &&
               entry.uncompressedSize == found.size && entry.crc == found.crc;
    }
    FUZZ_REQUIRE(listed, "a file the reader does not list so: " + path + " (" + std::to_string(found.size) +
                             " bytes, CRC " + std::to_string(found.crc) + ")");
  }

  if (failed) return 0;
  std::set<std::string, CaseBlind> seen;
  size_t repeated = 0;
  for (size_t i = 0; i < listing.entries.size(); i++) {
    const ListedEntry& entry = listing.entries[i];
    const std::string& path = paths[i];
    auto it = tree.find(path);
    if (entry.IsFolder()) {
      FUZZ_REQUIRE(it != tree.end() && it->second.folder, "a listed folder is missing: " + path);
    } else if (entry.IsFile()) {
      if (!seen.insert(path).second) {
        repeated++;
        continue;
      }
      FUZZ_REQUIRE(it != tree.end() && !it->second.folder, "exit 0, but a listed file is missing: " + path);
      FUZZ_REQUIRE(it->second.size == entry.uncompressedSize && it->second.crc == entry.crc,
                   "exit 0, but a listed file holds other data: " + path);
    }
  }
  FUZZ_REQUIRE(replaceQuestions == repeated, std::to_string(replaceQuestions) + " replace questions for " +
                                                 std::to_string(repeated) + " repeated paths");
  return 0;
}

}  // namespace fuzz
