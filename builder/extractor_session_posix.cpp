// State, handles and message boxes of the extractor on the stand-in.
#include "builder/extractor_session.h"

#include <stdlib.h>

#include <filesystem>

#include "builder/failure.h"
#include "builder/input_file.h"
#include "decode/crc.h"
#include "decode/memory/memory_stream.h"
#include "decode/unwind.h"
#include "extract/archive.h"
#include "extract/imagecheck.h"
#include "extract/records.h"
#include "extract/state.h"
#include "extract/texts.h"
#include "platform/host.h"

namespace {

const char* const ArchiveName = "C:\\archive";

}  // namespace

const std::vector<std::string>& ExtractorBoxTexts() {
  static std::vector<std::string> texts;
  texts.clear();
  for (const host::BoxRecord& box : host::MessageBoxes()) texts.push_back(box.text);
  return texts;
}

std::string BoxTextToUtf8(const std::string& text) { return host::Cp1252ToUtf8(text); }

ExtractorSession::ExtractorSession(const std::string& path) {
  std::string pattern = (std::filesystem::temp_directory_path() / "mksfx-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw Failure("a temporary folder", "cannot create one");
  folder_ = pattern;
  path_ = path;
  std::error_code error;
  std::filesystem::create_symlink(std::filesystem::absolute(path), folder_ + "/archive", error);
  host::Reset();
  host::MapDrive('C', folder_);
  state = ExtractorState{};
  BuildCrcTable();
  state.archiveFile =
      CreateFileA(ArchiveName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (error || state.archiveFile == INVALID_HANDLE_VALUE) {
    std::filesystem::remove_all(folder_, error);
    throw Failure(path, "the stand-in cannot open it");
  }
  BeginArchive();
}

ExtractorSession::~ExtractorSession() {
  CloseHandle(state.archiveFile);
  host::Reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string ExtractorSession::Decode(const zipreader::Entry& entry, uint64_t dataOffset) {
  // The entry's data straight from the file into the decoders, the output only counted:
  // no file is written. Reads stop where the stub's would, at the end of the archive (a
  // signed file's certificate table) or of the file.
  InputFile file(path_);
  uint64_t limit = file.Size() < archiveEnd ? file.Size() : archiveEnd;
  uint64_t position = dataOffset;
  // As the walk does: a signed 32-bit seek from the start, which cannot reach 2 GiB.
  bool reachable = dataOffset < 0x80000000u;
  memdecode::Reader read = [&](uint8_t* buffer, size_t count) {
    if (!reachable || count > limit || position > limit - count) return false;
    try {
      file.ReadAt(position, buffer, count);
    } catch (const Failure&) {
      return false;
    }
    position += count;
    return true;
  };
  DecodeJob job = {entry.method, entry.flags, entry.compressedSize, entry.uncompressedSize};
  memdecode::Result result = memdecode::Decode(job, read, nullptr);
  const char* said;
  if (result.code == UnwindDone && result.crc == entry.crc) return "";
  switch (result.code) {
    case 0: said = TEXT_UNSUPPORTED; break;
    case UnwindEncrypted: said = TEXT_ENCRYPTED; break;
    default: said = TEXT_ARCHIVE_DAMAGED; break;
  }
  std::string text = host::Cp1252ToUtf8(said);
  return "the extractor says \"" + text + "\"";
}
