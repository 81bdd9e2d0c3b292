// The --list table and the --dry-run table.
#include "builder/lister.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "builder/cp850.h"
#include "builder/dos_time.h"
#include "builder/entry_names.h"
#include "builder/entry_paths.h"
#include "builder/extractor_session.h"
#include "builder/failure.h"
#include "builder/input_file.h"
#include "builder/stub.h"
#include "extract/scan/records.h"

namespace lister {

namespace {

// Prints the entries of an archive, or those that sources would give, as tables with totals. List
// looks at the file in two ways: the session's walk tells what the extractor takes, zipreader what
// other tools see. The walk decides; the other view supplies the comment and the Zip64 flag, and
// the rows when the extractor refuses the whole archive. Both tables run over their entries twice,
// because the column width depends on the sums.
std::string Ratio(uint64_t compressed, uint64_t uncompressed) {
  // The share saved, rounded: 1 of 3 bytes gives 100 - (100 + 1) / 3 = 67. Data that grew gives a
  // negative figure: for 110 of 100 the unsigned difference wraps, and the cast to int brings it
  // back as -10. Empty content would divide by zero and counts as 0.
  int percent = uncompressed == 0 ? 0 : (int)(100 - (compressed * 100 + uncompressed / 2) / uncompressed);
  char text[16];
  std::snprintf(text, sizeof text, "%3d%%", percent);
  return text;
}

}  // namespace

std::string Plural(uint64_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

std::string MethodLabel(const zipreader::Entry& entry) {
  switch (entry.method) {
    case 0: return "Stored";
    case 1: return "Shrunk";
    // Methods 2 to 5 carry the factors 1 to 4, so method 3 reads Reduce2.
    case 2: case 3: case 4: case 5: return "Reduce" + std::to_string(entry.method - 1);
    case 6: return std::string("Impl:") + ((entry.flags & 2) ? "8K" : "4K") + ((entry.flags & 4) ? "3" : "2");
    // Bits 1 and 2 of the flags pick the letter: flags of 2 give index 1, the X.
    case 8: return std::string("Defl:") + "NXFS"[(entry.flags >> 1) & 3];
    default: return "Unk:" + std::to_string(entry.method);
  }
}

// Each letter has a fixed place, so the column stays five characters wide whatever is set; other
// bits are ignored.
std::string AttributeLabel(uint32_t attributes) {
  std::string label = "-----";
  if (attributes & AttributeFolder) label[0] = 'D';
  if (attributes & AttributeReadOnly) label[1] = 'R';
  if (attributes & AttributeHidden) label[2] = 'H';
  if (attributes & AttributeSystem) label[3] = 'S';
  if (attributes & AttributeArchive) label[4] = 'A';
  return label;
}

void List(const std::string& path, std::ostream& out) {
  InputFile file(path);
  ExtractorSession session(path);
  ArchiveWalk walk = session.WalkReadOnly();
  // The other tools' view: the entries to show when the extractor takes none, the comment.
  std::optional<zipreader::Archive> archive;
  std::string toolsSay;
  try {
    archive = zipreader::Read(file);
  } catch (const Failure& failure) {
    // The failure ends the listing only when the walk found no archive either. Otherwise it is
    // kept as a remark and archive stays empty.
    if (walk.start < 0) throw;
    toolsSay = failure.what();
  }
  out << "Archive: " << path << "\n";
  // With walk.start negative, archive holds a value, since a failed read was thrown on above.
  uint64_t start = walk.start >= 0 ? (uint64_t)walk.start : archive->Start();
  if (start == 0) {
    out << "In front of the archive: nothing (a plain archive)\n";
  } else {
    out << "In front of the archive: " << start << " bytes\n";
    FrontScan scan = session.ScanFront();
    // A negative offset marks the failed check. The comparison with the archive's start needs the
    // other tools' view, so it is made only when that could be read.
    if (scan.signatureOffset < 0) out << "Self-check: fails, the extractor says " << scan.said << "\n";
    else if (archive && (uint64_t)scan.signatureOffset != archive->Start()) out << "Self-check: a ZIP signature at offset " << scan.signatureOffset << " comes first\n";
    else out << "Self-check: passes\n";
    out << "Signed: ";
    if (scan.isSigned) out << "yes, certificate table of " << scan.certificateSize << " bytes at offset " << scan.certificateOffset << "\n";
    else out << "no\n";
    out << "Stub version: " << stub::VersionInFront(file, start) << "\n";
  }
  if (archive && archive->zip64) out << "Zip64 records: the extractor cannot read this archive\n";
  // What the extractor refuses as a whole it extracts nothing of: the entries below are then
  // the other tools'.
  if (!walk.said.empty()) {
    out << "Refused: the extractor extracts nothing of this archive, " << walk.said << "\n";
    if (!toolsSay.empty()) out << "Other tools: " << toolsSay << "\n";
  }
  if (walk.said.empty()) {
    std::vector<entrypaths::Entry> paths;
    for (const WalkedEntry& e : walk.entries) {
      // Refused entries and volume labels are left out, so paths has its own numbering;
      // room.longest counts in it, not in walk.entries.
      if (e.said.empty() && !e.isVolumeLabel) paths.push_back({e.shown, e.converted, e.written, e.isFolder});
    }
    entrypaths::Room room = entrypaths::RoomOf(paths);
    out << "Paths: " << entrypaths::RoomText(room) << (paths.empty() ? "" : ", set by " + entrynames::Printable(paths[room.longest].shown)) << "\n";
  }
  if (archive && !archive->comment.empty()) out << "Comment: " << std::string(archive->comment.begin(), archive->comment.end()) << "\n";
  out << "\n";
  struct Row {
    zipreader::Entry entry;
    std::string shown, said;
  };
  std::vector<Row> rows;
  // The two views never mix in one table. When the walk refused and the other read failed too, the
  // table has its headings and zero totals.
  if (walk.said.empty()) {
    for (const WalkedEntry& e : walk.entries) rows.push_back({e.AsEntry(), e.shown, e.said});
  } else if (archive) {
    for (const zipreader::Entry& e : archive->entries) rows.push_back({e, e.Shown(), ""});
  }
  // The figure columns are as wide as their largest figure, the totals included.
  uint64_t length = 0, size = 0, files = 0, folders = 0;
  for (const Row& row : rows) {
    length += row.entry.uncompressedSize;
    size += row.entry.compressedSize;
    if (row.entry.IsFolder()) folders++;
    else files++;
  }
  // No row can exceed its total, so the totals alone set the width: 1234567890 gives 10. The
  // minimum of 8 also keeps width - 8 below from going negative.
  int width = std::max<int>(8, (int)std::to_string(std::max(length, size)).size());
  std::string pad((size_t)width - 8, ' '), rule((size_t)width, '-');
  out << pad << "  Length  Method  " << pad << "      Size  Cmpr  Date       Time      CRC-32    Attr   Name\n";
  out << rule << "  --------  " << rule << "  ----  ---------- --------  --------  -----  ----\n";
  for (const Row& row : rows) {
    const zipreader::Entry& e = row.entry;
    char line[200];
    std::snprintf(line, sizeof line, "%*u  %-8s  %*u  %s  %s  %08x  %s  ", width, e.uncompressedSize,
                  MethodLabel(e).c_str(), width, e.compressedSize, Ratio(e.compressedSize, e.uncompressedSize).c_str(),
                  dostime::Format({e.date, e.time}).c_str(), e.crc, AttributeLabel(e.externalAttributes).c_str());
    // The name and the refusal go straight to the stream, as their length is not bounded by the
    // buffer.
    out << line << entrynames::Printable(row.shown) << ((e.flags & 1) ? " (encrypted)" : "") << (row.said.empty() ? "" : " (refused: " + row.said + ")")
        << "\n";
  }
  out << rule << "            " << rule << "  ----                                          ----\n";
  char line[200];
  // The blanks stand under the columns without a total, so they must follow any change of the
  // heading.
  std::snprintf(line, sizeof line, "%*llu            %*llu  %s                                          ", width,
                (unsigned long long)length, width, (unsigned long long)size, Ratio(size, length).c_str());
  out << line << Plural(files, "file", "files") << ", " << Plural(folders, "folder", "folders") << "\n";
}

// Rows keep the order of items. Names are held in code page 850 and converted for display, and
// times pass through the clock first, so that SOURCE_DATE_EPOCH shows here as well.
void Preview(const std::vector<sourcetree::Item>& items, const dostime::Clock& clock, std::ostream& out) {
  uint64_t length = 0, files = 0, folders = 0;
  for (const sourcetree::Item& item : items) {
    length += item.size;
    (item.folder ? folders : files)++;
  }
  int width = std::max<int>(8, (int)std::to_string(length).size());
  std::string pad((size_t)width - 8, ' '), rule((size_t)width, '-');
  out << pad << "  Length  Date       Time      Attr   Name\n";
  out << rule << "  ---------- --------  -----  ----\n";
  for (const sourcetree::Item& item : items) {
    char line[160];
    std::snprintf(line, sizeof line, "%*llu  %s  %s  ", width, (unsigned long long)item.size,
                  dostime::Format(dostime::FromUnix(item.modified, clock)).c_str(),
                  AttributeLabel(item.attributes).c_str());
    out << line << cp850::ToUtf8(item.name) << "\n";
  }
  out << rule << "                                ----\n";
  char line[160];
  std::snprintf(line, sizeof line, "%*llu                                ", width, (unsigned long long)length);
  out << line << Plural(files, "file", "files") << ", " << Plural(folders, "folder", "folders")
      << " (nothing written)\n";
}

}  // namespace lister
