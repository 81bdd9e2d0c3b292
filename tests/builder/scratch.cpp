// Temporary folders, whole-file reads and writes, generated content.
#include "tests/builder/scratch.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace scratch {

// Gives the builder tests a private folder on disk, whole-file reads and writes, and byte content
// that comes out the same for the same size and seed. Noise and Prose both draw from Next, a small
// xorshift generator; each call starts its own state from the seed, so no call affects another.
// JunkImage reshapes Noise into bytes that begin like a program.
Folder::Folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "builder-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so pattern afterwards holds the real
  // path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

Folder::~Folder() {
  // Errors land here instead of being thrown, since an exception leaving a destructor would end
  // the test program.
  std::error_code ignored;
  // A test may leave read-only entries behind; give write permission back before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteFile(const std::string& path, const std::string& text) { WriteFile(path, Bytes(text)); }

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

static uint32_t Next(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
  // Next turns zero into zero for ever; the + 1 lets seed 0 start from 1.
  uint32_t state = seed * 2654435761u + 1;
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) b = (uint8_t)(Next(state) >> 24);
  return bytes;
}

std::vector<uint8_t> Prose(size_t size, uint32_t seed) {
  static const char* const words[] = {"Archiv", "Datei", "Ordner", "entpacken", "und", "der", "die",
                                      "das", "Selbstentpacker", "Windows", "Ziel", "Pfad", "neu",
                                      "alt", "klein", "gross", "mit", "ohne", "\r\n"};
  uint32_t state = seed * 2654435761u + 1;
  std::vector<uint8_t> bytes;
  while (bytes.size() < size) {
    const char* word = words[Next(state) % (sizeof words / sizeof *words)];
    // The size check cuts the last word short, so the result has exactly size bytes.
    for (const char* c = word; *c && bytes.size() < size; c++) bytes.push_back((uint8_t)*c);
    if (bytes.size() < size) bytes.push_back(' ');
  }
  return bytes;
}

std::vector<uint8_t> JunkImage(size_t size, uint32_t seed) {
  std::vector<uint8_t> image = Noise(size, seed);
  if (size >= 2) {
    image[0] = 'M';
    image[1] = 'Z';
  }
  // Lowering the K cannot form a new pair, so one pass is enough.
  for (size_t i = 1; i < image.size(); i++) {
    if (image[i - 1] == 'P' && image[i] == 'K') image[i] = 'k';
  }
  return image;
}

}  // namespace scratch
