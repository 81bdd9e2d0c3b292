// The compression workers and the writer that takes their results in order.
#include "builder/packer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "builder/archive_stream.h"
#include "builder/failure.h"
#include "builder/input_file.h"
#include "builder/output_file.h"
#include "builder/progress.h"
#include "builder/zipwriter.h"
#include "extract/scan/records.h"

namespace packer {

namespace {

// Content held in memory at once, beyond a single larger file. A 32-bit mksfx.exe has 2 GiB
// of address space (4 GiB on 64-bit Windows) for the contents and their compressed copies.
constexpr uint64_t MemoryBudget = sizeof(void*) >= 8 ? 1ull << 30 : 256ull << 20;

struct Job {
  zipwriter::Entry entry;        // header fields; entry.data holds what is stored
  std::exception_ptr error;
  bool ready = false;
};

// Files this large take long enough in one compressor call that the bar needs a rate
// before the first of them ends; a small sample of the file's head gives it.
constexpr uint64_t SampledFileSize = 8u << 20;

void SampleRate(const std::vector<uint8_t>& content, const Options& options, Progress& progress) {
  uint64_t limit = options.compression.zopfli ? (64u << 10) : (1u << 20);
  std::vector<uint8_t> sample(content.begin(), content.begin() + (long)std::min<uint64_t>(content.size() / 64, limit));
  auto start = std::chrono::steady_clock::now();
  compression::Compress(sample, options.compression);
  progress.NoteRate(sample.size(), std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

zipwriter::Entry MakeEntry(const sourcetree::Item& item, const Options& options, const dostime::Clock& clock,
                           Progress& progress) {
  zipwriter::Entry entry;
  entry.name = item.name;
  entry.versionMadeBy = HostMsDos << 8 | FormatVersionDeflate;  // DOS attributes
  entry.externalAttributes = item.attributes;
  dostime::DosTime time = dostime::FromUnix(item.modified, clock);
  entry.dosDate = time.date;
  entry.dosTime = time.time;
  if (item.folder) {
    entry.versionNeeded = FormatVersionDeflate;
    return entry;
  }
  std::vector<uint8_t> content = ReadWholeFile(item.hostPath, item.shownPath);
  if (content.size() != item.size) throw Failure(item.shownPath, "changed its size while being packed");
  entry.crc = zipwriter::Crc32(content.data(), content.size());
  entry.uncompressedSize = (uint32_t)content.size();
  if (progress.Shown() && content.size() >= SampledFileSize && !progress.HasRate()) SampleRate(content, options, progress);
  compression::Result packed = compression::Compress(content, options.compression);
  entry.method = packed.method;
  entry.flags = packed.flags;
  entry.versionNeeded = packed.versionNeeded;
  entry.data = packed.stored ? std::move(content) : std::move(packed.data);
  return entry;
}

class Workers {
 public:
  Workers(const std::vector<sourcetree::Item>& items, const Options& options, const dostime::Clock& clock,
          Progress& progress)
      : items_(items), options_(options), clock_(clock), progress_(progress), jobs_(items.size()) {
    unsigned count = options.jobs < 1 ? 1 : options.jobs;
    for (unsigned i = 0; i < count; i++) threads_.emplace_back([this] { Run(); });
  }

  ~Workers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // Waits for entry i, in order; rethrows what its worker met.
  zipwriter::Entry Take(size_t i) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return jobs_[i].ready; });
    if (jobs_[i].error) std::rethrow_exception(jobs_[i].error);
    return std::move(jobs_[i].entry);
  }

  // Entry i is written: its memory may go to the next file.
  void Release(size_t i) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      inFlight_ -= items_[i].size;
      jobs_[i] = Job{};
    }
    changed_.notify_all();
  }

 private:
  void Run() {
    for (;;) {
      size_t i;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (stopping_ || next_ == items_.size()) return;
        i = next_++;
        uint64_t size = items_[i].size;
        // Admitted in order: whatever holds memory comes before i, so the writer frees it.
        changed_.wait(lock, [&] {
          return stopping_ || (admitted_ == i && (inFlight_ == 0 || inFlight_ + size <= MemoryBudget));
        });
        if (stopping_) return;
        inFlight_ += size;
        admitted_++;
      }
      changed_.notify_all();
      Job job;
      progress_.Begin(i, items_[i].size);
      try {
        job.entry = MakeEntry(items_[i], options_, clock_, progress_);
      } catch (...) {
        job.error = std::current_exception();
      }
      progress_.End(i);
      job.ready = true;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_[i] = std::move(job);
      }
      changed_.notify_all();
    }
  }

  const std::vector<sourcetree::Item>& items_;
  const Options& options_;
  const dostime::Clock& clock_;
  Progress& progress_;
  std::vector<Job> jobs_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0, admitted_ = 0;
  uint64_t inFlight_ = 0;
  bool stopping_ = false;
};

// What to do when the archive would reach 2 GiB: the largest files by name, and whether
// splitting helps at all (it does not when the largest alone is too large stored).
std::string SizeAdvice(const std::vector<sourcetree::Item>& items, uint64_t stubSize, bool stored) {
  std::vector<const sourcetree::Item*> largest;
  for (const sourcetree::Item& item : items) {
    if (!item.folder) largest.push_back(&item);
  }
  std::sort(largest.begin(), largest.end(), [](const sourcetree::Item* a, const sourcetree::Item* b) { return a->size > b->size; });
  if (largest.size() > 3) largest.resize(3);
  std::string names;
  for (const sourcetree::Item* item : largest) {
    names += (names.empty() ? "" : ", ") + item->shownPath + " (" + std::to_string(item->size) + " bytes)";
  }
  if (largest.empty()) return "";
  const sourcetree::Item& first = *largest[0];
  uint64_t alone = StoredSize({first}, stubSize);
  if (alone > ArchiveFileLimit) {
    return "; " + first.shownPath + " alone is " + std::to_string(first.size) + " bytes, too large for any archive" +
           " of this extractor" + (stored ? " stored: pack it compressed (without --method store), or ship it"
                                           : ": ship it") +
           " beside the package";
  }
  return "; the largest files: " + names + ". Split them into several packages" +
         (stored ? ", or pack them compressed (without --method store)" : "");
}

}  // namespace

uint64_t StoredSize(const std::vector<sourcetree::Item>& items, uint64_t stubSize) {
  uint64_t total = stubSize + EndRecordSize;
  for (const sourcetree::Item& item : items) {
    total += LocalHeaderSize + CentralEntrySize + 2 * (uint64_t)item.name.size() + item.size;
  }
  return total;
}

Summary Pack(const std::vector<sourcetree::Item>& items, const std::vector<uint8_t>& stub,
             const std::string& outputPath, const Options& options, const dostime::Clock& clock) {
  if (items.size() > MaxEntries) {
    throw Failure(outputPath, std::to_string(items.size()) + " entries; the archive holds at most " +
                                  std::to_string(MaxEntries) + " without Zip64");
  }
  Summary summary;
  for (const sourcetree::Item& item : items) summary.contentBytes += item.size;
  // Stored, the sizes are known now: no need to compress for hours to find that out.
  uint64_t stored = StoredSize(items, stub.size());
  if (options.compression.method == compression::Method::Store && stored > ArchiveFileLimit) {
    throw Failure(outputPath, "stored, the files make " + std::to_string(stored) +
                                  " bytes, 2 GiB or more, which the extractor cannot reach" +
                                  SizeAdvice(items, stub.size(), true));
  }
  OutputFile out(outputPath);
  ArchiveStream archive(out, stub);
  Progress progress(summary.contentBytes, options.progress);
  {
    Workers workers(items, options, clock, progress);
    for (size_t i = 0; i < items.size(); i++) {
      zipwriter::Entry entry = workers.Take(i);
      uint64_t end = out.Size() + LocalHeaderSize + entry.name.size() + entry.data.size() + CentralEntrySize + EndRecordSize;
      if (end > ArchiveFileLimit) {
        throw Failure(outputPath, "compressed, the archive reaches 2 GiB at " + items[i].shownPath +
                                      ", which the extractor cannot reach" + SizeAdvice(items, stub.size(), false));
      }
      archive.Begin(entry, (uint32_t)entry.data.size());
      archive.WriteData(entry.data.data(), entry.data.size());
      workers.Release(i);
      if (items[i].folder) summary.folders++;
      else summary.files++;
    }
  }
  archive.Finish();
  progress.Finish();
  out.Commit();
  summary.fileBytes = out.Size();
  return summary;
}

}  // namespace packer
