// Temporary folders and files for the builder tests, and the program images put in front.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace scratch {

// A fresh folder under the system's temporary folder, removed with everything in it.
class Folder {
 public:
  Folder();
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteFile(const std::string& path, const std::string& text);
std::vector<uint8_t> ReadFile(const std::string& path);
std::vector<uint8_t> Bytes(const std::string& text);

// Deterministic pseudo-random bytes.
std::vector<uint8_t> Noise(size_t size, uint32_t seed);
// Text-like content that compresses well.
std::vector<uint8_t> Prose(size_t size, uint32_t seed);
// Stands for a program image: noise with no ZIP signature in it (a "PK" never occurs).
std::vector<uint8_t> JunkImage(size_t size = 4096, uint32_t seed = 7);

}  // namespace scratch
