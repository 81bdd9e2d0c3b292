// Drawing the bar ten times a second once a second has passed.
#include "builder/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace {

std::string Megabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", (double)bytes / 1e6);
  return text;
}

std::string Duration(double seconds) {
  long s = (long)(seconds + 0.5);
  char text[32];
  if (s >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

std::string PadLeft(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

int TerminalWidth() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 40) return size.ws_col;
  return 80;
}

// Room for the rate and the time left in a steady line: up to 9999.9 MB/s and 9:59:59.
constexpr size_t RateRoom = 6, LeftRoom = 7;

}  // namespace

Progress::Progress(uint64_t totalBytes, bool enabled)
    : total_(totalBytes), enabled_(enabled && isatty(STDERR_FILENO)), start_(Clock::now()) {
  if (enabled_) ticker_ = std::thread([this] { Tick(); });
}

Progress::~Progress() { Finish(); }

std::string Progress::Line(uint64_t done, uint64_t total, double seconds, int width, bool steady) {
  int percent = total == 0 ? 100 : (int)(done * 100 / total);
  std::string totalText = Megabytes(total), doneText = Megabytes(done);
  if (steady) doneText = PadLeft(doneText, totalText.size());
  // Built by appending: GCC 12 at -O3 takes "literal" + temporary for an overlapping copy
  // and warns falsely (-Wrestrict).
  std::string tail;
  tail.append("  ").append(doneText).append(" of ").append(totalText).append(" MB");
  std::string rateText, leftText;
  if (seconds > 0 && done > 0) {
    double rate = (double)done / seconds;
    rateText = Megabytes((uint64_t)rate);
    if (done < total) leftText = Duration((double)(total - done) / rate);
  }
  if (steady) {
    tail.append("  ").append(rateText.empty() ? std::string(RateRoom + 5, ' ') : PadLeft(rateText, RateRoom) + " MB/s");
    tail.append("  ").append(leftText.empty() ? std::string(LeftRoom + 5, ' ') : PadLeft(leftText, LeftRoom) + " left");
  } else {
    if (!rateText.empty()) tail.append("  ").append(rateText).append(" MB/s");
    if (!leftText.empty()) tail.append("  ").append(leftText).append(" left");
  }
  char head[8];
  std::snprintf(head, sizeof head, "%3d%% ", percent);
  int barWidth = width - 1 - (int)std::string(head).size() - 2 - (int)tail.size();
  if (barWidth < 10) {
    std::string line = head + tail.substr(2);
    while (steady && !line.empty() && line.back() == ' ') line.pop_back();
    return line;
  }
  int filled = total == 0 ? barWidth : (int)((double)done / (double)total * barWidth);
  std::string line = head;
  line.append("[").append((size_t)filled, '#').append((size_t)(barWidth - filled), ' ').append("]").append(tail);
  return line;
}

uint64_t Progress::EstimatedDone(Clock::time_point now) const {
  uint64_t done = done_;
  if (measuredSeconds_ > 0) {
    double rate = (double)measuredBytes_ / measuredSeconds_;
    for (const auto& [key, file] : running_) {
      double elapsed = std::chrono::duration<double>(now - file.start).count();
      // Short of the file's end: only End says it is done.
      done += std::min((uint64_t)(elapsed * rate), file.bytes - file.bytes / 100);
    }
  }
  return std::min(done, total_);
}

void Progress::Tick() {
  std::unique_lock<std::mutex> lock(mutex_);
  int width = TerminalWidth();
  while (!stop_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; })) {
    Clock::time_point now = Clock::now();
    if (now - start_ < std::chrono::seconds(1)) continue;
    double seconds = std::chrono::duration<double>(now - start_).count();
    std::string line = Line(EstimatedDone(now), total_, seconds, width, true);
    std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
    std::fflush(stderr);
    shown_ = true;
  }
}

void Progress::Begin(uint64_t key, uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  running_[key] = Running{bytes, Clock::now()};
}

void Progress::End(uint64_t key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto at = running_.find(key);
  if (at == running_.end()) return;
  done_ += at->second.bytes;
  measuredBytes_ += at->second.bytes;
  measuredSeconds_ += std::chrono::duration<double>(Clock::now() - at->second.start).count();
  running_.erase(at);
}

void Progress::NoteRate(uint64_t bytes, double seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  measuredBytes_ += bytes;
  measuredSeconds_ += seconds;
}

uint64_t Progress::DoneAt(Clock::time_point now) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return EstimatedDone(now);
}

bool Progress::HasRate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return measuredSeconds_ > 0;
}

void Progress::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  if (ticker_.joinable()) ticker_.join();
  if (shown_) {
    std::fprintf(stderr, "\r\x1b[K");
    std::fflush(stderr);
    shown_ = false;
  }
}
