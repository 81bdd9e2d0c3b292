// Our decoders on the stand-in, entry by entry.
#include "bench/our_decoders.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "decode/bitinput.h"
#include "decode/crc.h"
#include "decode/decoders.h"
#include "extract/archive.h"
#include "extract/state.h"
#include "extract/unwind.h"
#include "platform/host.h"

namespace bench {

void OpenForOurs(const std::string& archivePath) {
  std::filesystem::path p = std::filesystem::absolute(archivePath);
  host::Reset();
  host::MapDrive('C', p.parent_path().string());
  host::MapDrive('N', "/dev");
  state = ExtractorState{};
  std::string name = "C:\\" + p.filename().string();
  state.archiveFile = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  state.outputFile = CreateFileA("N:\\null", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (state.archiveFile == INVALID_HANDLE_VALUE || state.outputFile == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "%s: cannot open on the stand-in\n", archivePath.c_str());
    std::exit(1);
  }
  BeginArchive();
  BuildCrcTable();
}

bool DecodeWithOurs(const ArchiveEntry& entry) {
  const CentralEntry* central = &entry.central;
  if (!SeekArchive((int)entry.dataOffset, SeekFromStart)) return false;
  state.writingEntry = 1;
  int code = SetUnwindPoint();
  if (code == 0) {
    BeginInput(central);
    CrcReset();
    switch (central->method) {
      case 1: Unshrink(central);
      case 2:
      case 3:
      case 4:
      case 5: Unreduce(central);
      case 6: Explode(central);
      case 8: Inflate(central);
      default: Unwind(UnwindCorrupt);
    }
  }
  state.writingEntry = 0;
  return code == UnwindDone && CrcResult() == central->crc;
}

}  // namespace bench
