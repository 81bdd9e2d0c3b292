// The compression workers and the writer that takes their results in order.
#include "builder/packer.h"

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

namespace packer {

namespace {

// Content held in memory at once, beyond a single larger file.
constexpr uint64_t MemoryBudget = 1ull << 30;

struct Job {
  zipwriter::Entry entry;        // header fields; entry.data holds what is stored
  std::exception_ptr error;
  bool ready = false;
};

zipwriter::Entry MakeEntry(const sourcetree::Item& item, const Options& options, const dostime::Clock& clock) {
  zipwriter::Entry entry;
  entry.name = item.name;
  entry.versionMadeBy = 20;  // DOS attributes, format 2.0
  entry.externalAttributes = item.attributes;
  dostime::DosTime time = dostime::FromUnix(item.modified, clock);
  entry.dosDate = time.date;
  entry.dosTime = time.time;
  if (item.folder) {
    entry.versionNeeded = 20;
    return entry;
  }
  std::vector<uint8_t> content = ReadWholeFile(item.hostPath, item.shownPath);
  if (content.size() != item.size) throw Failure(item.shownPath, "changed its size while being packed");
  entry.crc = zipwriter::Crc32(content.data(), content.size());
  entry.uncompressedSize = (uint32_t)content.size();
  compression::Result packed = compression::Compress(content, options.compression);
  entry.method = packed.method;
  entry.flags = packed.flags;
  entry.versionNeeded = packed.versionNeeded;
  entry.data = packed.stored ? std::move(content) : std::move(packed.data);
  return entry;
}

class Workers {
 public:
  Workers(const std::vector<sourcetree::Item>& items, const Options& options, const dostime::Clock& clock)
      : items_(items), options_(options), clock_(clock), jobs_(items.size()) {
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
      try {
        job.entry = MakeEntry(items_[i], options_, clock_);
      } catch (...) {
        job.error = std::current_exception();
      }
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
  std::vector<Job> jobs_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0, admitted_ = 0;
  uint64_t inFlight_ = 0;
  bool stopping_ = false;
};

}  // namespace

Summary Pack(const std::vector<sourcetree::Item>& items, const std::vector<uint8_t>& stub,
             const std::string& outputPath, const Options& options, const dostime::Clock& clock) {
  if (items.size() > MaxEntries) {
    throw Failure(outputPath, std::to_string(items.size()) + " entries; the archive holds at most " +
                                  std::to_string(MaxEntries) + " without Zip64");
  }
  Summary summary;
  for (const sourcetree::Item& item : items) summary.contentBytes += item.size;
  OutputFile out(outputPath);
  ArchiveStream archive(out, stub);
  Progress progress(summary.contentBytes, options.progress);
  {
    Workers workers(items, options, clock);
    for (size_t i = 0; i < items.size(); i++) {
      zipwriter::Entry entry = workers.Take(i);
      archive.Begin(entry, (uint32_t)entry.data.size());
      archive.WriteData(entry.data.data(), entry.data.size());
      workers.Release(i);
      progress.Advance(items[i].size);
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
