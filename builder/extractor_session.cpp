// What the extractor's own code does alike on both systems: the scan from offset 0 and the
// quoting of what it showed.
#include "builder/extractor_session.h"

#include "extract/archive.h"
#include "extract/imagecheck.h"
#include "extract/records.h"
#include "extract/state.h"
#include "extract/texts.h"

std::string BoxesSince(size_t from) {
  std::string said;
  const std::vector<std::string>& boxes = ExtractorBoxTexts();
  for (size_t i = from; i < boxes.size(); i++) {
    std::string text = BoxTextToUtf8(boxes[i]);
    for (char& c : text) {
      if (c == '\n') c = ' ';
    }
    said += (said.empty() ? "\"" : ", \"") + text + "\"";
  }
  return said;
}

FrontScan ExtractorSession::ScanFront() {
  FrontScan scan;
  size_t before = ExtractorBoxTexts().size();
  state.aborted = 0;
  if (SeekArchive(0, SeekFromStart)) {
    int found = FindSignature(0, KindLocal, KindEnd, TEXT_NO_ARCHIVE);
    if (found >= 0) scan.signatureOffset = found;
  }
  scan.said = BoxesSince(before);
  scan.certificateOffset = imageCheck.certificateOffset;
  scan.certificateSize = imageCheck.certificateSize;
  scan.isSigned = scan.certificateOffset != 0 || scan.certificateSize != 0;
  state.aborted = 0;
  return scan;
}
