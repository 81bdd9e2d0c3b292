// Temporary file, buffered writes, rename; a signal removes the temporary file on its way out.
#include "builder/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "builder/failure.h"

namespace {

// The temporary file being written, for the signal handler (one output per process).
char pendingPath[4096];

void RemovePendingAndDie(int signal) {
  if (pendingPath[0]) unlink(pendingPath);
  std::signal(signal, SIG_DFL);
  raise(signal);
}

void WatchSignals() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, RemovePendingAndDie);
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) throw Failure(path, "is a folder");
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string pattern = folder + "." + name + ".XXXXXX";
  if (pattern.size() >= sizeof pendingPath) throw Failure(path, "the path is too long");
  WatchSignals();
  // mkstemp fills in the name where the handler looks, before the file exists: a signal
  // that comes right after the file appears still finds it.
  std::memcpy(pendingPath, pattern.c_str(), pattern.size() + 1);
  handle_ = mkstemp(pendingPath);
  if (handle_ < 0) {
    pendingPath[0] = 0;
    throw Failure(path, std::string("cannot create a file there: ") + std::strerror(errno));
  }
  temporary_ = pendingPath;
  // mkstemp makes the file private; give it the mode any new file gets here.
  mode_t mask = umask(0);
  umask(mask);
  fchmod((int)handle_, 0777 & ~mask);
  buffer_.reserve(BufferSize);
}

OutputFile::~OutputFile() {
  if (handle_ >= 0) close((int)handle_);
  if (!committed_ && !temporary_.empty()) unlink(temporary_.c_str());
  pendingPath[0] = 0;
}

void OutputFile::Flush() {
  const char* at = buffer_.data();
  size_t left = buffer_.size();
  while (left > 0) {
    ssize_t n = write((int)handle_, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(path_, std::string("cannot write: ") + std::strerror(errno));
    at += n;
    left -= (size_t)n;
  }
  buffer_.clear();
}

void OutputFile::Commit() {
  Flush();
  if (fsync((int)handle_) != 0) throw Failure(path_, std::string("cannot write: ") + std::strerror(errno));
  if (close((int)handle_) != 0) {
    handle_ = -1;
    throw Failure(path_, std::string("cannot write: ") + std::strerror(errno));
  }
  handle_ = -1;
  if (rename(temporary_.c_str(), path_.c_str()) != 0) {
    throw Failure(path_, std::string("cannot replace it: ") + std::strerror(errno));
  }
  committed_ = true;
  pendingPath[0] = 0;
}
