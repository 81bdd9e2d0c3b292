// --test: the front of the file as the walk meets it, then every entry through the
// extractor's decoders, in memory.
#include "builder/checker.h"

#include "builder/extractor_session.h"
#include "builder/failure.h"
#include "builder/input_file.h"
#include "builder/zip_reader.h"

namespace checker {

namespace {

void Line(std::ostream& out, const char* verdict, const std::string& name, const std::string& why = "") {
  out << verdict << "  " << name << (why.empty() ? "" : ": " + why) << "\n";
}

// The program in front of the archive: its self-check, its signature, and whether the walk
// from the front meets the archive where it starts. Returns the faults found.
uint32_t CheckFront(ExtractorSession& session, const zipreader::Archive& archive, std::ostream& out) {
  uint32_t faults = 0;
  if (archive.shift != 0) {
    Line(out, "FAILED", "(layout)", "offsets are " + std::to_string(archive.shift) +
                                        " bytes off: they do not count from the file's first byte; "
                                        "mksfx --from-zip writes them anew");
    faults++;
  }
  uint64_t start = archive.entries.empty() ? archive.endOffset : archive.firstLocal;
  if (start == 0) {
    Line(out, "OK    ", "(image)", "none: a plain archive, no extractor in front");
    return faults;
  }
  FrontScan scan = session.ScanFront();
  if (scan.signatureOffset < 0) {
    Line(out, "FAILED", "(image)", "the extractor says " + scan.said);
    return faults + 1;
  }
  if ((uint64_t)scan.signatureOffset != start) {
    Line(out, "FAILED", "(layout)", "a ZIP signature at offset " + std::to_string(scan.signatureOffset) +
                                        ", in front of the archive: the extractor takes it for the archive's start");
    return faults + 1;
  }
  std::string signature = scan.isSigned ? "signed, certificate table of " + std::to_string(scan.certificateSize) +
                                              " bytes at offset " + std::to_string(scan.certificateOffset)
                                        : "not signed";
  Line(out, "OK    ", "(image)", std::to_string(start) + " bytes, the self-check passes, " + signature);
  return faults;
}

}  // namespace

Outcome Test(const std::string& path, std::ostream& out) {
  InputFile file(path);
  zipreader::Archive archive = zipreader::Read(file);
  if (archive.zip64) throw Failure(path, "a Zip64 archive, which the extractor does not read");
  ExtractorSession session(path);
  Outcome outcome;
  outcome.bad += CheckFront(session, archive, out);
  for (const zipreader::Entry& entry : archive.entries) {
    std::string name = entry.Shown();
    std::string why;
    if (!entry.IsFolder() && !entry.IsVolumeLabel()) {
      try {
        why = session.Decode(entry, zipreader::ReadLocal(file, entry).dataOffset);
      } catch (const Failure& failure) {
        std::string what = failure.what();
        why = what.substr(what.rfind(": ") + 2);
      }
    }
    Line(out, why.empty() ? "OK    " : "FAILED", name, why);
    (why.empty() ? outcome.good : outcome.bad)++;
  }
  size_t entries = archive.entries.size();
  if (outcome.bad == 0) {
    out << "No errors: all " << entries << (entries == 1 ? " entry" : " entries") << " of " << path << " are sound.\n";
  } else {
    out << outcome.bad << (outcome.bad == 1 ? " fault" : " faults") << " in " << path << " (" << entries
        << (entries == 1 ? " entry" : " entries") << ").\n";
  }
  return outcome;
}

}  // namespace checker
