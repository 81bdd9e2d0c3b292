// Local entries streamed to the output; the central records collected until the end.
#include "builder/archive_stream.h"

#include "builder/failure.h"

namespace {

void TooLarge(const char* what) {
  throw Failure("the archive", std::string(what) + " would lie at 2 GiB or beyond, which the extractor cannot reach");
}

}  // namespace

ArchiveStream::ArchiveStream(OutputFile& out, const std::vector<uint8_t>& stub) : out_(out) { Put(stub); }

void ArchiveStream::Put(const std::vector<uint8_t>& bytes) { out_.Write(bytes.data(), bytes.size()); }

// Call once per entry, before its WriteData calls. The local header precedes the data, so
// compressedSize must already be final, and the pieces written must add up to it.
void ArchiveStream::Begin(const zipwriter::Entry& entry, uint32_t compressedSize) {
  if (out_.Size() > ArchiveFileLimit) TooLarge("an entry");
  if (count_ == MaxEntries) throw Failure("the archive", "more than 65534 entries, which needs Zip64");
  // Taken before the local header is written, while the output's size is still that header's
  // offset. With a stub of 1000 bytes, the first entry is recorded at 1000.
  std::vector<uint8_t> record = zipwriter::CentralRecord(entry, (uint32_t)out_.Size(), compressedSize);
  central_.insert(central_.end(), record.begin(), record.end());
  count_++;
  Put(zipwriter::LocalRecord(entry, compressedSize));
}

void ArchiveStream::WriteData(const uint8_t* bytes, size_t count) { out_.Write(bytes, count); }

void ArchiveStream::Finish(const std::vector<uint8_t>& archiveComment) {
  uint64_t centralOffset = out_.Size();
  zipwriter::Options options;
  options.archiveComment = archiveComment;
  std::vector<uint8_t> end = zipwriter::EndRecord(count_, (uint32_t)central_.size(), (uint32_t)centralOffset, options);
  // Summed in 64 bits and checked before the directory is written, so an end record built from
  // truncated 32-bit values is never output.
  if (centralOffset + central_.size() + end.size() > ArchiveFileLimit) TooLarge("the end of the archive");
  Put(central_);
  Put(end);
}
