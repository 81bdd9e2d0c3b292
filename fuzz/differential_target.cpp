// The whole run on the stand-in checked against an independent reading of the same bytes
// (fuzz/zip_reader.h): what unzip, zipfile, bsdtar and 7-Zip list in the file, under the
// names they show. One file is one archive: the run writes exactly those entries, under
// those names, or nothing.
//
// On every exit:
//   - the reader refuses the archive ⇒ nothing is written: the extractor checks the end
//     record and the whole directory before it writes anything, so an archive the tools
//     could read otherwise (a second end signature, a Zip64 record they follow, a directory
//     that does not reach the end record) is refused whole;
//   - nothing is written that the reader does not list: every file left is a listed file
//     entry's, at the path its shown name gives, with that entry's size and CRC, and with a
//     local header that agrees with its central record (name bytes, method, flags and,
//     without a data descriptor, CRC and sizes): an entry whose two records disagree is
//     damaged, and nothing of it is written. A stored or deflated file holds what zlib
//     decodes from its data alone: no match reaches before the entry's first byte into an
//     earlier entry's output. Every folder left is a listed folder entry's
//     (its local header agreeing) or a parent of a listed path;
//   - if no entry failed (no message but the SETUP.EXE offer and the replace question),
//     nothing is lost: every listed file entry's path holds the first such entry's size and
//     CRC (later entries of the same path meet the replace question, answered No, exactly
//     once each), and every listed folder entry's folder exists. An entry the extractor
//     must refuse (its records disagree, its UTF-8 name has no spelling in code page 1252)
//     is never passed over without a word.
// When the run exits 0, the reader accepts the archive. The stand-in finds names case-blind
// as Windows does (B.TXT is the file b.txt), so paths are matched case-blind too.
//
// Paths: a name shown from UTF-8 (the UTF-8 flag, or a Unicode path field in the central
// record whose CRC matches the stored name) is converted to code page 1252, one whose
// UTF-8 is broken or holds a character 1252 lacks has no path (it must not be written);
// any other name is the stored bytes in the OEM code page. Either goes through the
// extractor's own name cleaning (BuildEntryPath, which the entry_path target checks on its
// own) to the path it must have below D:\Ziel; the stand-in's names are case-sensitive and
// byte-exact, so the match is exact.
//
// Where the two may differ, and why that is no fault: the extractor refuses or fails an
// entry the reader lists (stricter about sizes, methods, paths and the data), and reports
// what it refuses; no loss is claimed then. Volume labels are listed but make nothing, as
// the extractor skips them.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "extract/scan/texts.h"
#include "fuzz/entry_paths.h"
#include "fuzz/invariant.h"
#include "fuzz/stand_in_run.h"
#include "fuzz/targets.h"
#include "fuzz/zip_reader.h"
#include "standin/host.h"

namespace fuzz {
namespace {

// Paths as Windows tells them apart: letter case aside (code page 1252, as lstrcmpiA).
struct CaseBlind {
  bool operator()(const std::string& a, const std::string& b) const { return lstrcmpiA(a.c_str(), b.c_str()) < 0; }
};
bool SamePath(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

bool IsReplaceQuestion(const std::string& text) {
  static const std::string head = TEXT_REPLACE_1;
  return text.compare(0, head.size(), head) == 0;
}

// What zlib makes of a stored or deflated entry's data, without the window of any entry
// before it: true when it decodes to the declared size (and gives its CRC); other methods
// are not checked here.
bool ZlibAgrees(const std::vector<uint8_t>& program, const ListedEntry& entry, uint32_t crc) {
  if (entry.method != 0 && entry.method != 8) return true;
  if (entry.flags & 1) return false;
  if (entry.dataOffset + entry.compressedSize > program.size()) return false;
  const uint8_t* data = program.data() + entry.dataOffset;
  if (entry.method == 0) {
    return entry.compressedSize == entry.uncompressedSize &&
           (uint32_t)crc32(0, data, (uInt)entry.compressedSize) == crc;
  }
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = entry.compressedSize;
  std::vector<uint8_t> out(1 << 16);
  uint64_t produced = 0;
  uint32_t sum = 0;
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    status = inflate(&z, Z_NO_FLUSH);
    size_t n = out.size() - z.avail_out;
    sum = (uint32_t)crc32(sum, out.data(), (uInt)n);
    produced += n;
    if (n == 0 && status == Z_OK) break;  // wants more input than the entry has
  }
  inflateEnd(&z);
  return status == Z_STREAM_END && produced == entry.uncompressedSize && sum == crc;
}

std::string Shown(const std::string& path) { return path == NoPath ? "(no path)" : path; }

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
  if (!listing.accepted) {
    FUZZ_REQUIRE(ended.code != 0, "exit 0, but the reader refuses the archive: " + listing.refusal);
    FUZZ_REQUIRE(tree.empty(), "the reader refuses the archive (" + listing.refusal + "), but the run left " +
                                   tree.begin()->first);
    return 0;
  }

  std::vector<std::string> paths;
  std::set<std::string, CaseBlind> folders;  // every folder a listed entry may make
  for (const ListedEntry& entry : listing.entries) {
    paths.push_back(PathOf(entry));
    if (entry.IsVolumeLabel()) continue;
    const std::string& path = paths.back();
    if (path == NoPath) continue;
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      folders.insert(path.substr(0, slash));
    }
    if (entry.IsFolder() && entry.localAgrees) folders.insert(path);
  }

  for (const auto& [path, found] : tree) {
    if (found.folder) {
      FUZZ_REQUIRE(folders.count(path), "a folder no listed entry makes: " + path);
      continue;
    }
    bool listed = false;
    for (size_t i = 0; i < listing.entries.size() && !listed; i++) {
      const ListedEntry& entry = listing.entries[i];
      listed = entry.IsFile() && entry.localHeaderFound && entry.localAgrees && SamePath(paths[i], path) &&
               entry.uncompressedSize == found.size && entry.crc == found.crc &&
               ZlibAgrees(program, entry, found.crc);
    }
    FUZZ_REQUIRE(listed, "a file the reader does not list so (or zlib decodes otherwise): " + path + " (" +
                             std::to_string(found.size) + " bytes, CRC " + std::to_string(found.crc) + ")");
  }

  if (failed) return 0;
  std::set<std::string, CaseBlind> seen;
  size_t repeated = 0;
  for (size_t i = 0; i < listing.entries.size(); i++) {
    const ListedEntry& entry = listing.entries[i];
    if (entry.IsVolumeLabel()) continue;
    const std::string& path = paths[i];
    FUZZ_REQUIRE(path != NoPath, "no word, but the extractor cannot write the name of " + entry.shownName);
    FUZZ_REQUIRE(entry.localHeaderFound && entry.localAgrees,
                 "no word, but the local header of " + Shown(path) + " does not agree with its central record");
    auto it = tree.find(path);
    if (entry.IsFolder()) {
      FUZZ_REQUIRE(it != tree.end() && it->second.folder, "a listed folder is missing: " + path);
    } else {
      if (!seen.insert(path).second) {
        repeated++;
        continue;
      }
      FUZZ_REQUIRE(it != tree.end() && !it->second.folder, "no word, but a listed file is missing: " + path);
      FUZZ_REQUIRE(it->second.size == entry.uncompressedSize && it->second.crc == entry.crc,
                   "no word, but a listed file holds other data: " + path);
    }
  }
  FUZZ_REQUIRE(replaceQuestions == repeated, std::to_string(replaceQuestions) + " replace questions for " +
                                                 std::to_string(repeated) + " repeated paths");
  return 0;
}

}  // namespace fuzz
