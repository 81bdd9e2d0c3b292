// --test: the front of the file as the walk meets it, the extractor's walk over the archive,
// then every entry it takes through the extractor's decoders, in memory.
#include "builder/checker.h"

#include <optional>
#include <sstream>

#include "builder/entry_paths.h"
#include "builder/extractor_session.h"
#include "builder/failure.h"
#include "builder/input_file.h"
#include "builder/entry_names.h"
#include "builder/zip_reader.h"

namespace checker {

namespace {

void Line(std::ostream& out, const char* verdict, const std::string& name, const std::string& why = "") {
  out << verdict << "  " << entrynames::Printable(name) << (why.empty() ? "" : ": " + why) << "\n";
}

// The program in front of the archive: its self-check, its signature, and whether the walk
// from the front meets the archive where the other tools find it starts. Returns the faults
// found; `imageFailed` tells that the self-check (and so the whole walk) failed.
uint32_t CheckFront(ExtractorSession& session, const ArchiveWalk& walk, const std::optional<zipreader::Archive>& archive,
                    std::ostream& out, bool& imageFailed) {
  uint32_t faults = 0;
  imageFailed = false;
  if (archive && archive->shift != 0) {
    Line(out, "FAILED", "(layout)", "offsets are " + std::to_string(archive->shift) +
                                        " bytes off: they do not count from the file's first byte; "
                                        "mksfx --from-zip writes them anew");
    faults++;
  }
  if (walk.start == 0) {
    Line(out, "OK    ", "(image)", "none: a plain archive, no extractor in front");
    return faults;
  }
  FrontScan scan = session.ScanFront();
  if (scan.signatureOffset < 0) {
    Line(out, "FAILED", "(image)", "the extractor says " + scan.said);
    imageFailed = true;
    return faults + 1;
  }
  if (archive) {
    if ((uint64_t)scan.signatureOffset != archive->Start()) {
      Line(out, "FAILED", "(layout)", "a ZIP signature at offset " + std::to_string(scan.signatureOffset) +
                                          ", in front of the archive: the extractor takes it for the archive's start");
      return faults + 1;
    }
  }
  std::string signature = scan.isSigned ? "signed, certificate table of " + std::to_string(scan.certificateSize) +
                                              " bytes at offset " + std::to_string(scan.certificateOffset)
                                        : "not signed";
  Line(out, "OK    ", "(image)", std::to_string(scan.signatureOffset) + " bytes, the self-check passes, " + signature);
  return faults;
}

}  // namespace

Outcome Test(const std::string& path, std::ostream& all, bool quiet) {
  // Under quiet, what is sound goes nowhere: a stream without a buffer drops it.
  std::ostream dropped(nullptr);
  std::ostream& sound = quiet ? dropped : all;
  std::ostream& out = all;
  ExtractorSession session(path);
  ArchiveWalk walk = session.WalkReadOnly();
  // The other tools' view, for what the extractor's verdict does not say: where they find
  // the archive's start, and offsets that do not count from the file's start.
  std::optional<zipreader::Archive> archive;
  try {
    archive = zipreader::Read(InputFile(path));
  } catch (const Failure&) {
    // Nothing there for anyone: no archive at all.
    if (walk.start < 0) throw;
  }
  Outcome outcome;
  bool imageFailed = false;
  std::ostringstream front;
  uint32_t frontFaults = CheckFront(session, walk, archive, front, imageFailed);
  outcome.bad += frontFaults;
  (frontFaults ? out : sound) << front.str();
  // The paths the extractor would write: names it would change or write to one place, and
  // names too long for any destination, are faults of their entries.
  // A file whose data fails is deleted again by the run, so no later name meets it: the
  // data is decoded first.
  std::vector<std::string> decoded(walk.entries.size());
  for (size_t i = 0; i < walk.entries.size(); i++) {
    const WalkedEntry& entry = walk.entries[i];
    if (entry.said.empty() && !entry.isFolder && !entry.isVolumeLabel) decoded[i] = session.Decode(entry.AsEntry(), entry.dataOffset);
  }
  std::vector<entrypaths::Entry> paths;
  std::vector<size_t> walked;
  for (size_t i = 0; i < walk.entries.size(); i++) {
    const WalkedEntry& entry = walk.entries[i];
    if (!entry.said.empty() || entry.isVolumeLabel || !decoded[i].empty()) continue;
    // What the cleaning does to the name Windows hands it: a name that the code page garbles
    // is what other tools on Windows show as well.
    paths.push_back({entry.shown, entry.converted, entry.written, entry.isFolder});
    walked.push_back(i);
  }
  // A name the extractor writes otherwise it extracts without a word, so it is no fault of
  // the entry, but the packager learns what the user gets; names that meet and names too
  // long make the run ask or fail, and are faults.
  std::vector<std::string> pathProblems(walk.entries.size()), renamed(walk.entries.size());
  std::vector<entrypaths::Problem> faults = entrypaths::Clashes(paths), tooLong = entrypaths::LengthProblems(paths);
  faults.insert(faults.end(), tooLong.begin(), tooLong.end());
  for (const entrypaths::Problem& p : faults) {
    std::string& why = pathProblems[walked[p.index]];
    why += (why.empty() ? "" : "; ") + p.why;
  }
  for (const entrypaths::Problem& p : entrypaths::ChangedNames(paths)) renamed[walked[p.index]] = p.why;
  for (size_t i = 0; i < walk.entries.size(); i++) {
    const WalkedEntry& entry = walk.entries[i];
    std::string why = !entry.said.empty() ? entry.said : !decoded[i].empty() ? decoded[i] : pathProblems[i];
    Line(why.empty() ? sound : out, why.empty() ? "OK    " : "FAILED", entry.shown, why);
    if (!renamed[i].empty()) Line(out, "NOTE  ", entry.shown, renamed[i]);
    (why.empty() ? outcome.good : outcome.bad)++;
  }
  if (walk.said.empty() && !paths.empty()) {
    entrypaths::Room room = entrypaths::RoomOf(paths);
    bool fits = room.characters >= (int)std::string(entrypaths::ShortDestination).size();
    Line(fits ? sound : out, fits ? "OK    " : "FAILED", "(paths)", entrypaths::RoomText(room) + ", set by " + entrynames::Printable(paths[room.longest].shown));
    if (!fits) outcome.bad++;
  }
  // The extractor refuses the archive as a whole (the self-check's failure said so above).
  if (!walk.said.empty() && !imageFailed) {
    Line(out, "FAILED", "(archive)", walk.said);
    outcome.bad++;
  }
  size_t entries = walk.entries.size();
  if (outcome.bad == 0) {
    if (entries == 1) out << "No errors: the one entry of " << path << " is sound.\n";
    else if (entries == 0) out << "No errors: " << path << " holds no entries.\n";
    else out << "No errors: all " << entries << " entries of " << path << " are sound.\n";
  } else {
    out << outcome.bad << (outcome.bad == 1 ? " fault" : " faults") << " in " << path << " (" << entries
        << (entries == 1 ? " entry" : " entries") << ").\n";
  }
  return outcome;
}

}  // namespace checker
