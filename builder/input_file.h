// Reading files: whole at once, or at given offsets.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The whole file; throws Failure naming `shown`.
std::vector<uint8_t> ReadWholeFile(const std::string& path, const std::string& shown);

class InputFile {
 public:
  explicit InputFile(const std::string& path);  // throws Failure
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  uint64_t Size() const { return size_; }
  const std::string& Path() const { return path_; }
  // Exactly `count` bytes at `offset`; throws Failure when the file ends before.
  void ReadAt(uint64_t offset, void* buffer, size_t count) const;
  std::vector<uint8_t> ReadAt(uint64_t offset, size_t count) const {
    std::vector<uint8_t> bytes(count);
    ReadAt(offset, bytes.data(), count);
    return bytes;
  }

 private:
  std::string path_;
  intptr_t handle_ = -1;  // a file descriptor, or a Windows handle
  uint64_t size_ = 0;
};
