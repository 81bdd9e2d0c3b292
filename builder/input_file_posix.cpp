// Plain POSIX reads, with the failures turned into mksfx's messages.
#include "builder/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "builder/failure.h"

// Reads files either whole into a vector or through an InputFile that stays open and serves ranges
// by offset. A failed open or read becomes a Failure with the system's own text. The handle
// belongs to the InputFile, whose destructor closes it, so ranges can be read while the object
// lives.
std::vector<uint8_t> ReadWholeFile(const std::string& path, const std::string& shown) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Failure(shown, std::strerror(errno));
  std::vector<uint8_t> bytes;
  struct stat info {};
  // The size only saves regrowing: where it is 0 or unknown, the loop still reads to the end.
  if (fstat(fd, &info) == 0 && info.st_size > 0) bytes.reserve((size_t)info.st_size);
  uint8_t buffer[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may change errno, so the reason is kept first.
      int error = errno;
      close(fd);
      throw Failure(shown, std::strerror(error));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  close(fd);
  return bytes;
}

InputFile::InputFile(const std::string& path) : path_(path) {
  handle_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle_ < 0) throw Failure(path, std::strerror(errno));
  struct stat info {};
  if (fstat((int)handle_, &info) != 0) throw Failure(path, std::strerror(errno));
  // POSIX opens a folder for reading without complaint, so its mode must tell.
  if (S_ISDIR(info.st_mode)) {
    close((int)handle_);
    throw Failure(path, "a folder, not a file");
  }
  size_ = (uint64_t)info.st_size;
}

InputFile::~InputFile() {
  if (handle_ >= 0) close((int)handle_);
}

void InputFile::ReadAt(uint64_t offset, void* buffer, size_t count) const {
  uint8_t* at = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    // pread may deliver less than asked; pointer, offset and count then move on together.
    ssize_t n = pread((int)handle_, at, count, (off_t)offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(path_, std::strerror(errno));
    if (n == 0) throw Failure(path_, "the file ends before the archive does");
    at += n;
    offset += (uint64_t)n;
    count -= (size_t)n;
  }
}
