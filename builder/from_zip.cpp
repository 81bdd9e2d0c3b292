// The checks on the archive to wrap, then the copy behind the stub.
#include "builder/from_zip.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

#include "builder/archive_stream.h"
#include "builder/cp850.h"
#include "builder/entry_names.h"
#include "builder/entry_paths.h"
#include "builder/extractor_session.h"
#include "builder/failure.h"
#include "builder/host_files.h"
#include "builder/input_file.h"
#include "builder/output_file.h"
#include "builder/zip_reader.h"
#include "builder/zipwriter.h"
#include "extract/scan/records.h"

namespace fromzip {

namespace {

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
  for (size_t i = 0; i + zipreader::ExtraBlockHeaderSize <= extra.size();) {
    size_t size = extra[i + 2] | extra[i + 3] << 8;
    size_t next = std::min(extra.size(), i + zipreader::ExtraBlockHeaderSize + size);
    if ((extra[i] | extra[i + 1] << 8) != tag) kept.insert(kept.end(), extra.begin() + (long)i, extra.begin() + (long)next);
    i = next;
  }
  return kept;
}

bool Decodable(uint16_t method) { return method == 0 || method == 1 || (method >= 2 && method <= 6) || method == 8; }

struct Planned {
  zipwriter::Entry entry;        // header as it will be written
  uint64_t dataOffset = 0;       // where the compressed data lies in the input
  uint32_t dataSize = 0;         // the entry's own compressed bytes, which alone are copied
};

constexpr uint32_t UnixFolder = 0040000, UnixTypeMask = 0170000, UnixOwnerWrite = 0200;

// DOS attributes for an entry from a Unix host that left them empty (Python's zipfile does):
// read-only and folder taken from the Unix mode, as Info-ZIP's zip writes them.
uint32_t Attributes(const zipreader::Entry& in) {
  uint32_t attributes = in.externalAttributes;
  uint32_t mode = attributes >> 16;
  if ((in.versionMadeBy >> 8) != HostUnix || (attributes & DosAttributeByte) != 0 || mode == 0) return attributes;
  if ((mode & UnixTypeMask) == UnixFolder || in.IsFolder()) return attributes | AttributeFolder;
  if (!(mode & UnixOwnerWrite)) attributes |= AttributeReadOnly;
  return attributes;
}

// The length of a deflated entry's own stream, decoded here: the extractor refuses one that
// is followed by more stated bytes than the last byte's padding, or that does not give the
// stated size and CRC. Throws Failure naming the entry when the stream is not sound.
uint32_t DeflatedLength(const InputFile& file, const zipreader::Entry& in, uint64_t offset, const std::string& shown) {
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) throw std::bad_alloc();
  std::vector<uint8_t> input(1 << 16), output(1 << 16);
  uint64_t fed = 0, produced = 0;
  uint32_t crc = 0;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (stream.avail_in == 0 && fed < in.compressedSize) {
      size_t n = (size_t)std::min<uint64_t>(input.size(), in.compressedSize - fed);
      file.ReadAt(offset + fed, input.data(), n);
      fed += n;
      stream.next_in = input.data();
      stream.avail_in = (uInt)n;
    }
    stream.next_out = output.data();
    stream.avail_out = (uInt)output.size();
    status = inflate(&stream, Z_NO_FLUSH);
    size_t got = output.size() - stream.avail_out;
    crc = zipwriter::Crc32(output.data(), got, crc);
    produced += got;
    // Z_BUF_ERROR too: with room for output, only the end of the stated data stops inflate.
    if (status != Z_OK && status != Z_STREAM_END) break;
  }
  uint64_t length = stream.total_in;
  inflateEnd(&stream);
  if (status == Z_DATA_ERROR || status == Z_NEED_DICT) throw Failure(shown, "the deflated data is damaged");
  if (status != Z_STREAM_END) throw Failure(shown, "the deflated data ends before its last block");
  if (produced != in.uncompressedSize) {
    throw Failure(shown, "the deflated data gives " + std::to_string(produced) + " bytes, the archive states " +
                             std::to_string(in.uncompressedSize));
  }
  if (crc != in.crc) throw Failure(shown, "the deflated data does not match its CRC-32");
  return (uint32_t)length;
}

// Whether the extractor decodes the entry's data: not for folders and volume labels.
bool Extracted(const zipreader::Entry& in) { return !in.IsFolder() && !in.IsVolumeLabel(); }

Planned Plan(const InputFile& file, const zipreader::Entry& in, const dostime::Clock& clock,
             std::vector<std::string>& badNames) {
  std::string shown = file.Path() + ": " + in.Shown();
  if (in.flags & (FlagEncrypted | FlagStrongEncryption | FlagMaskedHeaders)) {
    throw Failure(shown, "encrypted; the extractor does not decrypt");
  }
  if (!Decodable(in.method)) {
    throw Failure(shown, "compressed with method " + std::to_string(in.method) + MethodName(in.method) +
                             ", which the extractor does not decode (it knows 0, 1, 2-5, 6 and 8)");
  }
  if (in.needsZip64) {
    throw Failure(shown, "4 GiB or larger, or beyond 4 GiB in the archive: only Zip64 can state that, which the extractor "
                         "does not read");
  }
  if (in.compressedSize >= EntryLimit || in.uncompressedSize >= EntryLimit) {
    throw Failure(shown, "2 GiB or larger; the extractor takes entries of that size for damage");
  }
  Planned plan;
  zipwriter::Entry& e = plan.entry;
  zipreader::Local local = zipreader::ReadLocal(file, in);
  plan.dataOffset = local.dataOffset;
  e.name = in.name;
  e.localExtra = local.extra;
  // The sizes and offset are written plainly: a Zip64 field beside them would contradict them.
  e.centralExtra = WithoutBlock(in.extra, zipreader::Zip64Block);
  std::string missing;
  if (std::optional<std::string> utf8 = in.Utf8Name()) {
    if (!cp850::FromUtf8(*utf8, e.name, missing)) {
      // Noted, and the other entries still checked: one message names all such names.
      badNames.push_back(shown + ": " + (missing.empty() ? std::string("the name is flagged UTF-8 but is not")
                                                         : entrynames::OemProblem(*utf8)));
      e.name = in.name;
    }
  } else if (std::optional<std::string> unicode = in.UnicodePath()) {
    // The writer's own OEM bytes stay where the Unicode name has no code page 850 form.
    std::string oem;
    if (cp850::FromUtf8(*unicode, oem, missing)) e.name = oem;
  }
  bool recoded = e.name != in.name;
  // Stored as read: tar-made archives put "./" in front of every name.
  e.name = entrynames::WithoutDotFolders(e.name);
  if (e.name != in.name || (in.flags & FlagUtf8)) {
    // The Unicode path field names the old bytes; with the name changed it has no use.
    // Beside the UTF-8 flag no reader takes it, and the flag goes below: it must not come
    // to life without it.
    e.localExtra = WithoutBlock(e.localExtra, zipreader::UnicodePathBlock);
    e.centralExtra = WithoutBlock(e.centralExtra, zipreader::UnicodePathBlock);
  }
  e.method = in.method;
  // The sizes go into the local header now, so no descriptor follows the data.
  e.flags = (uint16_t)(in.flags & ~(FlagDescriptor | FlagUtf8));
  dostime::DosTime time = dostime::Clamp({in.date, in.time}, clock);
  e.dosDate = time.date;
  e.dosTime = time.time;
  e.crc = in.crc;
  e.uncompressedSize = in.uncompressedSize;
  e.externalAttributes = Attributes(in);
  e.versionMadeBy = in.versionMadeBy;
  // Readers take a Unix host's names for UTF-8 and leave them unconverted; an OEM name now
  // needs the DOS host, whose attributes are the low byte that stays as it was.
  if (recoded && (in.versionMadeBy >> 8) == HostUnix) {
    e.versionMadeBy = (uint16_t)(HostMsDos << 8 | (in.versionMadeBy & 0xFF));
  }
  e.versionNeeded = in.versionNeeded;
  // Version 4.5 is Zip64's; without it the method's own, as packing writes it.
  if (in.zip64 && e.versionNeeded == 45) e.versionNeeded = in.method == 8 || in.IsFolder() ? 20 : 10;
  // A local Zip64 field that some streaming writers add would contradict the sizes now stated.
  e.localExtra = WithoutBlock(e.localExtra, zipreader::Zip64Block);
  e.comment = in.comment;
  plan.dataSize = in.compressedSize;
  if (!Extracted(in)) return plan;
  if (in.method == 8) {
    plan.dataSize = DeflatedLength(file, in, plan.dataOffset, shown);
  } else if (in.method == 0 && in.compressedSize != in.uncompressedSize) {
    // Stored data is as long as the content; more stated bytes are not the entry's.
    if (in.compressedSize < in.uncompressedSize) {
      throw Failure(shown, "stored with " + std::to_string(in.compressedSize) + " bytes of data for " +
                               std::to_string(in.uncompressedSize) + " bytes of content");
    }
    plan.dataSize = in.uncompressedSize;
  }
  return plan;
}

uint32_t Get32(const uint8_t* b) { return b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24; }
uint64_t Get64(const uint8_t* b) { return Get32(b) | (uint64_t)Get32(b + 4) << 32; }

// A Zip64 archive, which the extractor refuses as it stands, is wrapped as the tools read
// it; what the extractor's walk checks of the local headers is checked here the same way
// (the walk of the wrapped archive follows). Each local header must say what its central
// record says, sizes through a Zip64 field or a descriptor behind the data included, and no
// entry's data may reach into the next entry or the directory. Throws Failure naming what
// differs.
void RefuseAnotherZip64Reading(const InputFile& file, const zipreader::Archive& archive) {
  struct Region {
    uint64_t start, end;
    std::string shown;
  };
  std::vector<Region> regions;
  for (const zipreader::Entry& in : archive.entries) {
    std::string shown = file.Path() + ": " + in.Shown();
    if (in.needsZip64) continue;  // refused on its own
    zipreader::Local local = zipreader::ReadLocal(file, in);
    if (local.name != in.name || local.method != in.method || local.flags != in.flags) {
      throw Failure(shown, "its local header names another entry than the central directory: tools would not agree on it");
    }
    size_t size = 0;
    const uint8_t* field = nullptr;
    for (size_t i = 0; i + zipreader::ExtraBlockHeaderSize <= local.extra.size();) {
      size = local.extra[i + 2] | local.extra[i + 3] << 8;
      if (i + zipreader::ExtraBlockHeaderSize + size > local.extra.size()) break;
      if ((local.extra[i] | local.extra[i + 1] << 8) == zipreader::Zip64Block) {
        field = &local.extra[i + zipreader::ExtraBlockHeaderSize];
        break;
      }
      i += zipreader::ExtraBlockHeaderSize + size;
    }
    uint64_t end = local.dataOffset + in.compressedSize;
    bool agrees = true;
    if (local.flags & FlagDescriptor) {
      // The descriptor: its signature if there, the CRC, the sizes in 8 bytes each beside a
      // local Zip64 field, else in 4.
      size_t wide = field ? 8 : 4;
      std::vector<uint8_t> d = file.ReadAt(end, (size_t)std::min<uint64_t>(4 + 4 + 2 * wide, file.Size() - std::min(end, file.Size())));
      size_t at = d.size() >= 4 && SignatureIs(Get32(d.data()), SigDescriptorFlipped) ? 4 : 0;
      if (at + 4 + 2 * wide > d.size()) {
        agrees = false;
      } else {
        uint32_t crc = Get32(&d[at]);
        uint64_t compressed = wide == 8 ? Get64(&d[at + 4]) : Get32(&d[at + 4]);
        uint64_t uncompressed = wide == 8 ? Get64(&d[at + 12]) : Get32(&d[at + 8]);
        agrees = crc == in.crc && compressed == in.compressedSize && uncompressed == in.uncompressedSize;
        end += at + 4 + 2 * wide;
      }
    } else if (local.compressedSize == 0xFFFFFFFFu || local.uncompressedSize == 0xFFFFFFFFu) {
      agrees = local.crc == in.crc && field && size >= 16 && Get64(field) == in.uncompressedSize &&
               Get64(field + 8) == in.compressedSize;
    } else {
      agrees = local.crc == in.crc && local.compressedSize == in.compressedSize && local.uncompressedSize == in.uncompressedSize;
    }
    if (!agrees) {
      throw Failure(shown, "its local header or data descriptor states another CRC or size than the central directory: "
                           "tools would not agree on it");
    }
    regions.push_back({in.localOffset, end, shown});
  }
  std::sort(regions.begin(), regions.end(), [](const Region& a, const Region& b) { return a.start < b.start; });
  for (size_t i = 0; i < regions.size(); i++) {
    uint64_t next = i + 1 < regions.size() ? regions[i + 1].start : archive.centralOffset;
    if (regions[i].end > next) {
      throw Failure(regions[i].shown, "its data reaches into " + std::string(i + 1 < regions.size() ? "the next entry" : "the central directory") +
                                          ": tools would not agree on the archive");
    }
  }
}

// The extractor must take the archive to wrap as the other tools do: the same entries, at
// the same local headers, each one it would extract. An archive whose writer did not count
// a prefix is looked at as the extractor would see it without the prefix, which is how it
// is wrapped. Throws Failure naming what differs.
void RefuseAnotherReading(const std::string& zipPath, const zipreader::Archive& archive) {
  if (archive.shift < 0) {
    throw Failure(zipPath, "its offsets point " + std::to_string(-archive.shift) +
                               " bytes past its records: the extractor would not find them");
  }
  uint64_t skipped = (uint64_t)archive.shift;
  ExtractorSession session(zipPath, skipped);
  ArchiveWalk walk = session.WalkReadOnly((int64_t)(archive.firstLocal - skipped));
  if (!walk.said.empty()) {
    throw Failure(zipPath, "the extractor does not read the archive as other tools do: " + walk.said);
  }
  if (walk.entries.size() != archive.entries.size()) {
    throw Failure(zipPath, "the extractor finds " + std::to_string(walk.entries.size()) + " entries, other tools " +
                               std::to_string(archive.entries.size()));
  }
  for (size_t i = 0; i < walk.entries.size(); i++) {
    const WalkedEntry& seen = walk.entries[i];
    const zipreader::Entry& in = archive.entries[i];
    std::string shown = zipPath + ": " + in.Shown();
    if (seen.stored != in.name || seen.record.localHeaderOffset + skipped != in.localOffset) {
      throw Failure(shown, "the extractor takes entry " + std::to_string(i + 1) + " for \"" + seen.shown +
                               "\" at offset " + std::to_string(seen.record.localHeaderOffset + skipped));
    }
    if (!seen.said.empty()) throw Failure(shown, "the extractor would not extract it: " + seen.said);
  }
}

// What was written, walked as the extractor will walk it behind the stub: every entry taken,
// under the name other tools show for it in the archive that was wrapped.
void RefuseOtherNames(const std::string& zipPath, const std::string& written, uint64_t stubSize,
                      const zipreader::Archive& archive) {
  ExtractorSession session(written);
  ArchiveWalk walk = session.WalkReadOnly((int64_t)stubSize);
  if (!walk.said.empty()) throw Failure(zipPath, "the extractor would refuse the wrapped archive: " + walk.said);
  if (walk.entries.size() != archive.entries.size()) {
    throw Failure(zipPath, "the extractor would find " + std::to_string(walk.entries.size()) +
                               " entries in the wrapped archive, not " + std::to_string(archive.entries.size()));
  }
  for (size_t i = 0; i < walk.entries.size(); i++) {
    const WalkedEntry& seen = walk.entries[i];
    // "./" folders are left out of what is written, as the extractor leaves them out.
    std::string name = entrynames::WithoutDotFolders(archive.entries[i].Shown());
    if (!seen.said.empty()) throw Failure(zipPath + ": " + name, "the extractor would not extract it: " + seen.said);
    if (seen.shown != name) {
      throw Failure(zipPath + ": " + name, "the extractor would write it as \"" + seen.shown +
                                               "\", not under the name other tools show");
    }
  }
}

}  // namespace

std::string SuggestedName(const std::string& zipPath) {
  size_t slash = hostfiles::LastSeparator(zipPath), dot = zipPath.rfind('.');
  bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? zipPath.substr(0, dot) : zipPath) + ".exe";
}

Summary Wrap(const std::string& zipPath, const std::vector<uint8_t>& stub, const std::string& outputPath,
             const dostime::Clock& clock) {
  hostfiles::Info input, output;
  std::string unused;
  if (hostfiles::Stat(zipPath, input, unused) && hostfiles::Stat(outputPath, output, unused) &&
      input.device == output.device && input.inode == output.inode) {
    throw Failure(outputPath, "is the archive to wrap itself; give the output another name, such as " +
                                  SuggestedName(zipPath));
  }
  InputFile file(zipPath);
  zipreader::Archive archive = zipreader::Read(file);
  if (archive.multiDisk) throw Failure(zipPath, "spans several disks");
  // The extractor's reading is compared with the archive as it stands.
  const zipreader::Archive asRead = archive;
  // A folder entry "./" is the destination itself: nothing to extract, so nothing to store.
  archive.entries.erase(std::remove_if(archive.entries.begin(), archive.entries.end(),
                                       [](const zipreader::Entry& in) {
                                         return in.IsFolder() && entrynames::WithoutDotFolders(in.name).empty();
                                       }),
                        archive.entries.end());
  if (archive.entries.size() > MaxEntries) {
    throw Failure(zipPath, std::to_string(archive.entries.size()) + " entries, more than an archive holds without Zip64, "
                           "which the extractor does not read");
  }
  if (archive.entries.empty()) throw Failure(zipPath, "holds no entries: nothing to extract");
  std::vector<Planned> plans;
  std::vector<std::string> badNames;
  // The names as the extractor will write them, those that code page 850 holds.
  std::vector<entrypaths::Entry> paths;
  uint64_t total = stub.size() + EndRecordSize + archive.comment.size();
  for (const zipreader::Entry& in : archive.entries) {
    size_t bad = badNames.size();
    plans.push_back(Plan(file, in, clock, badNames));
    const zipwriter::Entry& e = plans.back().entry;
    total += LocalHeaderSize + e.name.size() + e.localExtra.size() + plans.back().dataSize;
    total += CentralEntrySize + e.name.size() + e.centralExtra.size() + e.comment.size();
    if (badNames.size() == bad && !in.IsVolumeLabel()) {
      paths.push_back({zipPath + ": " + in.Shown(), cp850::ToUtf8(e.name), ExtractedPath(e.name, false), in.IsFolder()});
    }
  }
  // Each name on its own first; names that meet, after the extractor's reading is known to
  // be the others' (a damaged directory may name one entry many times).
  std::vector<entrypaths::Problem> pathProblems = entrypaths::ChangedNames(paths), tooLong = entrypaths::LengthProblems(paths);
  pathProblems.insert(pathProblems.end(), tooLong.begin(), tooLong.end());
  entrypaths::Refuse(paths, pathProblems, badNames, "rename it in the archive", "rename them in " + zipPath);
  if (total > ArchiveFileLimit) {
    throw Failure(zipPath, "the wrapped file would be " + std::to_string(total) +
                               " bytes, 2 GiB or more, which the extractor cannot reach");
  }
  if (asRead.zip64) RefuseAnotherZip64Reading(file, asRead);
  else RefuseAnotherReading(zipPath, asRead);
  entrypaths::Refuse(paths, entrypaths::Clashes(paths), {}, "rename it in the archive", "rename them in " + zipPath);
  entrypaths::Room room = entrypaths::RoomOf(paths);
  // The legacy methods decoded by the extractor's own code, as --test will do it.
  std::unique_ptr<ExtractorSession> session;
  for (size_t i = 0; i < plans.size(); i++) {
    const zipreader::Entry& in = archive.entries[i];
    if (in.method < 1 || in.method > 6 || !Extracted(in)) continue;
    if (!session) session = std::make_unique<ExtractorSession>(zipPath);
    std::string why = session->Decode(in, plans[i].dataOffset);
    if (!why.empty()) throw Failure(zipPath + ": " + in.Shown(), why);
  }

  OutputFile out(outputPath);
  ArchiveStream stream(out, stub);
  std::vector<uint8_t> buffer(1 << 20);
  for (size_t i = 0; i < plans.size(); i++) {
    uint32_t size = plans[i].dataSize, crc = 0;
    stream.Begin(plans[i].entry, size);
    for (uint64_t done = 0; done < size;) {
      size_t n = (size_t)std::min<uint64_t>(buffer.size(), size - done);
      file.ReadAt(plans[i].dataOffset + done, buffer.data(), n);
      if (plans[i].entry.method == 0) crc = zipwriter::Crc32(buffer.data(), n, crc);
      stream.WriteData(buffer.data(), n);
      done += n;
    }
    if (plans[i].entry.method == 0 && Extracted(archive.entries[i]) && crc != plans[i].entry.crc) {
      throw Failure(zipPath + ": " + archive.entries[i].Shown(), "the stored data does not match its CRC-32");
    }
  }
  stream.Finish(archive.comment);
  RefuseOtherNames(zipPath, out.WrittenSoFar(), stub.size(), archive);
  out.Commit();
  Summary summary;
  summary.entries = (uint32_t)plans.size();
  summary.fileBytes = out.Size();
  summary.room = room.characters;
  summary.warning = entrypaths::RoomWarning(paths, room);
  return summary;
}

}  // namespace fromzip
