// Reads through the wide-character calls, so that any name and any path length opens.
#include "builder/input_file.h"

#include "builder/failure.h"
#include "builder/wide_windows.h"

namespace {

// Serves file contents whole or by range through one loop, ReadSome, which states the offset of
// every read itself, so nothing depends on the handle's file position. ReadWholeFile calls it
// until nothing more comes; InputFile::ReadAt calls it once and takes a short result as a file
// that is cut off.
HANDLE OpenForReading(const std::string& path) {
  return CreateFileW(wide::Path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// Exactly `count` bytes at `offset`, or fewer where the file ends; throws Failure.
size_t ReadSome(HANDLE file, uint64_t offset, uint8_t* at, size_t count, const std::string& shown) {
  size_t got = 0;
  while (got < count) {
    // The 64-bit offset goes in as two halves: 5 GiB is high word 1 and low word 0x40000000.
    OVERLAPPED where{};
    where.Offset = (DWORD)(offset + got);
    where.OffsetHigh = (DWORD)((offset + got) >> 32);
    // ReadFile counts in 32 bits, so a larger request goes in steps of at most 1 GiB.
    DWORD asked = count - got > (1u << 30) ? (1u << 30) : (DWORD)(count - got), n = 0;
    if (!ReadFile(file, at + got, asked, &n, &where)) {
      DWORD error = GetLastError();
      // With a stated offset, a read that starts at the end fails with this error; it means the
      // same as 0 bytes.
      if (error == ERROR_HANDLE_EOF) break;
      throw Failure(shown, wide::ErrorText(error));
    }
    if (n == 0) break;
    got += n;
  }
  return got;
}

}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& path, const std::string& shown) {
  HANDLE file = OpenForReading(path);
  if (file == INVALID_HANDLE_VALUE) throw Failure(shown, wide::LastErrorText());
  std::vector<uint8_t> bytes;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0) bytes.reserve((size_t)size.QuadPart);
  uint8_t buffer[1 << 16];
  try {
    for (;;) {
      size_t n = ReadSome(file, bytes.size(), buffer, sizeof buffer, shown);
      if (n == 0) break;
      bytes.insert(bytes.end(), buffer, buffer + n);
    }
  } catch (...) {
    CloseHandle(file);
    throw;
  }
  CloseHandle(file);
  return bytes;
}

InputFile::InputFile(const std::string& path) : path_(path) {
  HANDLE file = OpenForReading(path);
  if (file == INVALID_HANDLE_VALUE) {
    // Kept before the attribute query, which may overwrite it. A folder does not open with the
    // flags used here, so it is recognised afterwards.
    DWORD error = GetLastError();
    DWORD attributes = GetFileAttributesW(wide::Path(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      throw Failure(path, "a folder, not a file");
    }
    throw Failure(path, wide::ErrorText(error));
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) {
    // Taken before CloseHandle can change the last error.
    std::string why = wide::LastErrorText();
    CloseHandle(file);
    throw Failure(path, why);
  }
  handle_ = (intptr_t)file;
  size_ = (uint64_t)size.QuadPart;
}

InputFile::~InputFile() {
  if (handle_ != -1) CloseHandle((HANDLE)handle_);
}

void InputFile::ReadAt(uint64_t offset, void* buffer, size_t count) const {
  if (ReadSome((HANDLE)handle_, offset, static_cast<uint8_t*>(buffer), count, path_) != count) {
    throw Failure(path_, "the file ends before the archive does");
  }
}
