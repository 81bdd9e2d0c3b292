// FindSignature on the stand-in, as the walk calls it on the program's own file.
#include "tests/signing/locate_in_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "decode/crc.h"
#include "extract/scan/archive.h"
#include "extract/scan/state.h"
#include "standin/host.h"
#include "tests/builder/scratch.h"

namespace signing {

// The literal is split before "digt" because a hex escape takes every hex digit after it, so \xA4
// would swallow the d.
const char* const ImageDamagedBox = "box Fehler \"Der Selbstentpacker ist besch\xC3\xA4" "digt.\" ok error -> ok";

InProcessLocator::InProcessLocator(const std::string& folder) : path_(folder + "/paket.exe") {
  host::Reset();
  // This state is shared by the whole process, not held per object: building a second locator also
  // resets it for the first.
  state = {};
  BuildCrcTable();
  host::MapDrive('C', folder);
}

void InProcessLocator::Write(const std::vector<uint8_t>& file) const { scratch::WriteFile(path_, file); }

void InProcessLocator::Poke(uint32_t at, uint8_t value) const {
  // Without O_CREAT the file must already exist, so Write comes first; an offset past the end
  // would lengthen the file.
  int fd = open(path_.c_str(), O_WRONLY);
  bool written = fd >= 0 && pwrite(fd, &value, 1, (off_t)at) == 1;
  if (fd >= 0) close(fd);
  if (!written) throw std::runtime_error("cannot change " + path_);
}

int InProcessLocator::Locate() const {
  // Emptied on each run, so that Boxes shows the boxes of this run alone.
  host::Transcript().clear();
  state.aborted = 0;
  state.archiveFile = CreateFileA("C:\\paket.exe", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (state.archiveFile == INVALID_HANDLE_VALUE) throw std::runtime_error("the stand-in cannot open " + path_);
  BeginArchive();
  int found = FindSignature(0, 3, 5, "ZIP-Archiv nicht gefunden.");
  CloseHandle(state.archiveFile);
  return found;
}

std::vector<std::string> InProcessLocator::Boxes() const { return host::Transcript(); }

// Read from a global, so fetch it before another Locate.
uint32_t InProcessLocator::ArchiveEnd() const { return archiveEnd; }

}  // namespace signing
