// The knobs are applied over zipwriter's own records: the fields it takes are chosen
// before it writes, the signatures patched after.
#include "tests/support/forged_zip.h"

#include <cstddef>

namespace forged {

namespace {

// Least significant byte first, as ZIP stores its numbers: 0x04034B50 becomes 50 4B 03 04.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back((uint8_t)(value >> shift));
}

void PutBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// Every record opens with its signature.
void SetSignature(std::vector<uint8_t>& record, uint32_t signature) {
  for (int i = 0; i < 4; i++) record[(size_t)i] = (uint8_t)(signature >> (8 * i));
}

// A negative override means none, so 0 can be forced: Chosen(-1, 70) is 70, Chosen(0, 70) is 0.
// The 64-bit parameter leaves room for every 32-bit value beside that marker.
uint32_t Chosen(int64_t override, uint64_t value) {
  return (uint32_t)(override >= 0 ? (uint64_t)override : value);
}

// The header fields both records share, without the data they do not need.
zipwriter::Entry Fields(const Entry& entry) {
  zipwriter::Entry fields;
  fields.name = entry.name;
  fields.method = entry.method;
  // Both records announce the descriptor, since both are built from these fields.
  fields.flags = entry.descriptor ? (uint16_t)(entry.flags | FlagDescriptor) : entry.flags;
  fields.dosTime = entry.dosTime;
  fields.dosDate = entry.dosDate;
  fields.crc = entry.crc;
  fields.uncompressedSize = entry.uncompressedSize;
  fields.externalAttributes = entry.externalAttributes;
  fields.versionMadeBy = entry.versionMadeBy;
  fields.versionNeeded = entry.versionNeeded;
  fields.localExtra = entry.localExtra;
  fields.centralExtra = entry.centralExtra;
  fields.comment = entry.comment;
  return fields;
}

}  // namespace

std::vector<uint8_t> LocalRecord(const Entry& entry) {
  zipwriter::Entry fields = Fields(entry);
  // Only the local header takes the other name; the central record keeps entry.name, so the two
  // can disagree.
  if (!entry.localName.empty()) fields.name = entry.localName;
  // With a descriptor the sizes and CRC follow the data; the header holds zeros.
  bool deferred = entry.descriptor != 0;
  if (deferred) fields.crc = 0;
  // An override wins even over the zeros that a descriptor calls for, so a header can promise a
  // descriptor and still state a size.
  fields.uncompressedSize = Chosen(entry.localUncompressedOverride, deferred ? 0 : entry.uncompressedSize);
  std::vector<uint8_t> out =
      zipwriter::LocalRecord(fields, Chosen(entry.localCompressedOverride, deferred ? 0 : entry.data.size()));
  SetSignature(out, entry.localSignature);
  return out;
}

std::vector<uint8_t> DescriptorRecord(const Entry& entry) {
  std::vector<uint8_t> out;
  if (entry.descriptor == 0) return out;
  // Only a descriptor of DescriptorSize opens with the signature; any other non-zero value gives
  // the bare twelve bytes.
  if (entry.descriptor == DescriptorSize) Put32(out, StoredSignature(SigDescriptorFlipped));
  // The fields in the local header's order.
  Put32(out, entry.crc);
  // The descriptor holds the length of the data and the entry's own size; the local and central
  // overrides do not reach it.
  Put32(out, (uint32_t)entry.data.size());
  Put32(out, entry.uncompressedSize);
  return out;
}

std::vector<uint8_t> CentralRecord(const Entry& entry, uint32_t localOffset) {
  zipwriter::Entry fields = Fields(entry);
  // The central overrides are separate from the local ones, so either record can lie while the
  // other tells the truth.
  fields.uncompressedSize = Chosen(entry.centralUncompressedOverride, entry.uncompressedSize);
  std::vector<uint8_t> out = zipwriter::CentralRecord(fields, Chosen(entry.centralOffsetOverride, localOffset),
                                                      Chosen(entry.centralCompressedOverride, entry.data.size()));
  SetSignature(out, entry.centralSignature);
  return out;
}

std::vector<uint8_t> EndRecord(uint32_t count, uint32_t centralSize, uint32_t centralOffset,
                               const Options& options) {
  // Count and directory offset can be forged here, but the directory size is passed on as given.
  std::vector<uint8_t> out = zipwriter::EndRecord(Chosen(options.recordCountOverride, count), centralSize,
                                                  Chosen(options.centralOffsetOverride, centralOffset), options);
  SetSignature(out, options.endSignature);
  return out;
}

std::vector<uint8_t> Write(const std::vector<uint8_t>& image, const std::vector<Entry>& entries,
                           const Options& options) {
  std::vector<uint8_t> out = image;
  std::vector<uint32_t> offsets;
  bool first = true;
  for (const Entry& entry : entries) {
    // An entry without a local record still needs an offset for its central record: the place
    // where its header would have started.
    offsets.push_back((uint32_t)out.size());
    if (entry.omitLocal) continue;
    // The filler goes only between records that are written; an omitted entry does not count as
    // the first.
    if (!first) PutBytes(out, options.betweenEntries);
    first = false;
    // Taken again because the filler has moved the end. With an image of 100 bytes, a first entry
    // of 60 and a filler of 4, the offsets are 100 and 164: they count from the start of the file,
    // image included.
    offsets.back() = (uint32_t)out.size();
    PutBytes(out, LocalRecord(entry));
    PutBytes(out, entry.data);
    PutBytes(out, DescriptorRecord(entry));
  }
  PutBytes(out, options.beforeCentral);
  // Measured after `beforeCentral`, so the end record points at the first central record and not
  // at the bytes put before it.
  uint32_t centralOffset = (uint32_t)out.size();
  for (size_t i = 0; i < entries.size(); i++) PutBytes(out, CentralRecord(entries[i], offsets[i]));
  uint32_t centralSize = (uint32_t)out.size() - centralOffset;
  if (!options.omitEnd) {
    PutBytes(out, EndRecord((uint32_t)entries.size(), centralSize, centralOffset, options));
  }
  // Written even when the end record is left out.
  PutBytes(out, options.afterEnd);
  return out;
}

}  // namespace forged
