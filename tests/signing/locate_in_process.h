// The extractor's first step, locating the archive behind its own image and checking that
// image, run in this process on the stand-in: thousands of changed files can be tried
// without starting a program for each.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace signing {

class InProcessLocator {
 public:
  // Drive C: of the stand-in is `folder`; the file checked is C:\paket.exe in it.
  explicit InProcessLocator(const std::string& folder);

  void Write(const std::vector<uint8_t>& file) const;
  // Changes one byte of the written file in place (cheaper than writing it again).
  void Poke(uint32_t at, uint8_t value) const;

  // FindSignature from the file's start, as the walk does first: the offset of the first
  // record when the image check passes, -1 otherwise.
  int Locate() const;
  // The message boxes the last Locate showed, one transcript line each.
  std::vector<std::string> Boxes() const;
  // Where the archive's reads end after the last Locate (the certificate table's start).
  uint32_t ArchiveEnd() const;

 private:
  std::string path_;
};

// The box line of "Der Selbstentpacker ist beschädigt.".
extern const char* const ImageDamagedBox;

}  // namespace signing
