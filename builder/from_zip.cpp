// The checks on the archive to wrap, then the copy behind the stub.
#include "builder/from_zip.h"

#include <algorithm>

#include "builder/archive_stream.h"
#include "builder/cp850.h"
#include "builder/failure.h"
#include "builder/input_file.h"
#include "builder/output_file.h"
#include "builder/zip_reader.h"
#include "builder/zipwriter.h"

namespace fromzip {

namespace {

constexpr uint16_t FlagEncrypted = 0x0001;
constexpr uint16_t FlagDescriptor = 0x0008;
constexpr uint16_t FlagStrongEncryption = 0x0040;
constexpr uint16_t FlagUtf8 = 0x0800;
constexpr uint16_t FlagMaskedHeaders = 0x2000;
constexpr uint32_t EntryLimit = 0x80000000u;

std::string MethodName(uint16_t method) {
  switch (method) {
    case 7: return " (tokenized)";
    case 9: return " (deflate64)";
    case 10: return " (PKWARE DCL implode)";
    case 12: return " (bzip2)";
    case 14: return " (LZMA)";
    case 93: return " (Zstandard)";
    case 95: return " (xz)";
    case 96: return " (JPEG)";
    case 97: return " (WavPack)";
    case 98: return " (PPMd)";
    case 99: return " (AES encryption)";
    default: return "";
  }
}

// An extra field without the blocks of one kind.
std::vector<uint8_t> WithoutBlock(const std::vector<uint8_t>& extra, uint16_t tag) {
  std::vector<uint8_t> kept;
  for (size_t i = 0; i + 4 <= extra.size();) {
    size_t size = extra[i + 2] | extra[i + 3] << 8;
    size_t next = std::min(extra.size(), i + 4 + size);
    if ((extra[i] | extra[i + 1] << 8) != tag) kept.insert(kept.end(), extra.begin() + (long)i, extra.begin() + (long)next);
    i = next;
  }
  return kept;
}

constexpr uint16_t Zip64Block = 0x0001;
constexpr uint16_t UnicodePathBlock = 0x7075;

bool Decodable(uint16_t method) { return method == 0 || method == 1 || (method >= 2 && method <= 6) || method == 8; }

struct Planned {
  zipwriter::Entry entry;        // header as it will be written
  uint64_t dataOffset = 0;       // where the compressed data lies in the input
};

Planned Plan(const InputFile& file, const zipreader::Entry& in, const dostime::Clock& clock) {
  std::string shown = file.Path() + ": " + in.Shown();
  if (in.flags & (FlagEncrypted | FlagStrongEncryption | FlagMaskedHeaders)) {
    throw Failure(shown, "encrypted; the extractor does not decrypt");
  }
  if (!Decodable(in.method)) {
    throw Failure(shown, "compressed with method " + std::to_string(in.method) + MethodName(in.method) +
                             ", which the extractor does not decode (it knows 0, 1, 2-5, 6 and 8)");
  }
  if (in.zip64) throw Failure(shown, "uses Zip64 fields, which the extractor does not read");
  if (in.compressedSize >= EntryLimit || in.uncompressedSize >= EntryLimit) {
    throw Failure(shown, "2 GiB or larger; the extractor takes entries of that size for damage");
  }
  Planned plan;
  zipwriter::Entry& e = plan.entry;
  zipreader::Local local = zipreader::ReadLocal(file, in);
  plan.dataOffset = local.dataOffset;
  e.name = in.name;
  e.localExtra = local.extra;
  e.centralExtra = in.extra;
  std::string missing;
  if (std::optional<std::string> utf8 = in.Utf8Name()) {
    if (!cp850::FromUtf8(*utf8, e.name, missing)) {
      throw Failure(shown, missing.empty() ? std::string("the name is flagged UTF-8 but is not")
                                           : "the name holds \"" + missing +
                                                 "\", which code page 850 (the code page of names in the archive) cannot represent");
    }
  } else if (std::optional<std::string> unicode = in.UnicodePath()) {
    // The writer's own OEM bytes stay where the Unicode name has no code page 850 form.
    std::string oem;
    if (cp850::FromUtf8(*unicode, oem, missing)) e.name = oem;
  }
  if (e.name != in.name) {
    // The Unicode path field names the old bytes; with the name converted it has no use.
    e.localExtra = WithoutBlock(e.localExtra, UnicodePathBlock);
    e.centralExtra = WithoutBlock(e.centralExtra, UnicodePathBlock);
  }
  e.method = in.method;
  // The sizes go into the local header now, so no descriptor follows the data.
  e.flags = (uint16_t)(in.flags & ~(FlagDescriptor | FlagUtf8));
  dostime::DosTime time = dostime::Clamp({in.date, in.time}, clock);
  e.dosDate = time.date;
  e.dosTime = time.time;
  e.crc = in.crc;
  e.uncompressedSize = in.uncompressedSize;
  e.externalAttributes = in.externalAttributes;
  e.versionMadeBy = in.versionMadeBy;
  // Readers take a Unix host's names for UTF-8 and leave them unconverted; an OEM name now
  // needs the DOS host, whose attributes are the low byte that stays as it was.
  if (e.name != in.name && (in.versionMadeBy >> 8) == 3) e.versionMadeBy = in.versionMadeBy & 0xFF;
  e.versionNeeded = in.versionNeeded;
  // A local Zip64 field that some streaming writers add would contradict the sizes now stated.
  e.localExtra = WithoutBlock(e.localExtra, Zip64Block);
  e.comment = in.comment;
  return plan;
}

}  // namespace

Summary Wrap(const std::string& zipPath, const std::vector<uint8_t>& stub, const std::string& outputPath,
             const dostime::Clock& clock) {
  InputFile file(zipPath);
  zipreader::Archive archive = zipreader::Read(file);
  if (archive.zip64) throw Failure(zipPath, "a Zip64 archive, which the extractor does not read");
  if (archive.multiDisk) throw Failure(zipPath, "spans several disks");
  if (archive.entries.size() > MaxEntries) {
    throw Failure(zipPath, std::to_string(archive.entries.size()) + " entries, more than the archive holds without Zip64");
  }
  if (archive.entries.empty()) throw Failure(zipPath, "holds no entries: nothing to extract");
  std::vector<Planned> plans;
  uint64_t total = stub.size() + 22 + archive.comment.size();
  for (const zipreader::Entry& in : archive.entries) {
    plans.push_back(Plan(file, in, clock));
    const zipwriter::Entry& e = plans.back().entry;
    total += 30 + e.name.size() + e.localExtra.size() + in.compressedSize;
    total += 46 + e.name.size() + e.centralExtra.size() + e.comment.size();
  }
  if (total > ArchiveFileLimit) {
    throw Failure(zipPath, "the wrapped file would be " + std::to_string(total) +
                               " bytes, 2 GiB or more, which the extractor cannot reach");
  }

  OutputFile out(outputPath);
  ArchiveStream stream(out, stub);
  std::vector<uint8_t> buffer(1 << 20);
  for (size_t i = 0; i < plans.size(); i++) {
    uint32_t size = archive.entries[i].compressedSize;
    stream.Begin(plans[i].entry, size);
    for (uint64_t done = 0; done < size;) {
      size_t n = (size_t)std::min<uint64_t>(buffer.size(), size - done);
      file.ReadAt(plans[i].dataOffset + done, buffer.data(), n);
      stream.WriteData(buffer.data(), n);
      done += n;
    }
  }
  stream.Finish(archive.comment);
  out.Commit();
  Summary summary;
  summary.entries = (uint32_t)plans.size();
  summary.fileBytes = out.Size();
  return summary;
}

}  // namespace fromzip
