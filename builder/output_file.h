// The output file: written under a temporary name beside it and renamed only when complete,
// so that a failed or interrupted run leaves no half-written file and never damages an
// existing one.
#pragma once
#include <cstdint>
#include <string>

class OutputFile {
 public:
  // Creates the temporary file; throws Failure when the folder cannot take it.
  explicit OutputFile(const std::string& path);
  // Removes the temporary file unless Commit succeeded.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(const void* bytes, size_t count);
  uint64_t Size() const { return size_; }
  // Writes out what is gathered and names the temporary file, so that what was written can
  // be read back before Commit.
  const std::string& WrittenSoFar();
  // Flushes, syncs and renames the file to its final name.
  void Commit();

 private:
  // Writes go to the file in steps of this size.
  static constexpr size_t BufferSize = 1 << 20;
  void Flush();
  std::string path_, temporary_;
  intptr_t handle_ = -1;  // a file descriptor, or a Windows handle
  uint64_t size_ = 0;
  std::string buffer_;
  bool committed_ = false;
};
