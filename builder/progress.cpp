// Drawing the bar ten times a second once a second has passed, or a plain line every few
// seconds on a terminal too narrow for it.
#include "builder/progress.h"

#include <algorithm>

#include "builder/console.h"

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

// Room for the rate and the time left in a steady line: up to 9999.9 MB/s and 9:59:59.
constexpr size_t RateRoom = 6, LeftRoom = 7;

// The plain line's interval on a narrow terminal, in ticks of a tenth of a second.
constexpr int PlainTicks = 50;

std::string Percent(uint64_t done, uint64_t total) {
  char head[8];
  std::snprintf(head, sizeof head, "%3d%% ", total == 0 ? 100 : (int)(done * 100 / total));
  return head;
}

}  // namespace

Progress::Progress(uint64_t totalBytes, bool enabled, std::function<Clock::time_point()> now)
    : total_(totalBytes),
      now_(std::move(now)),
      enabled_(enabled && console::ErrorIsTerminal()),
      start_(now_()) {
  if (enabled_) ticker_ = std::thread([this] { Tick(); });
}

Progress::~Progress() { Finish(); }

std::string Progress::Line(uint64_t done, uint64_t total, double seconds, int width, bool steady) {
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
  std::string head = Percent(done, total);
  int barWidth = width - 1 - (int)head.size() - 2 - (int)tail.size();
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

bool Progress::LineFits(uint64_t total, int width) {
  // Halfway at a byte a second: every figure there, each in its full room.
  return Line(total / 2, total, 1.0, width, true).size() + 1 <= (size_t)width;
}

std::string Progress::PlainLine(uint64_t done, uint64_t total, double seconds) {
  std::string line = Percent(done, total);
  line.append(" ").append(Megabytes(done)).append(" of ").append(Megabytes(total)).append(" MB");
  if (seconds > 0 && done > 0 && done < total) {
    line.append("  ").append(Duration((double)(total - done) / ((double)done / seconds))).append(" left");
  }
  return line;
}

double Progress::BytesPerSecond() const {
  if (largeSeconds_ > 0) return (double)largeBytes_ / largeSeconds_;
  if (smallSeconds_ > 0) return (double)smallBytes_ / smallSeconds_;
  return 0;
}

uint64_t Progress::EstimatedDone(Clock::time_point now) const {
  uint64_t done = done_;
  double rate = BytesPerSecond();
  if (rate > 0) {
    for (const auto& [key, file] : running_) {
      if (file.bytes == 0) continue;
      double elapsed = std::chrono::duration<double>(now - file.start).count();
      double expected = (double)file.bytes / rate;
      // Linear up to half the expected time, then slowing smoothly (same value and slope
      // there): the share reaches 1 only at infinity, so the bar never stands still.
      double share = elapsed <= expected / 2 ? elapsed / expected : 1 - expected / (4 * elapsed);
      // Short of the file's end: only End says it is done.
      done += std::min((uint64_t)(share * (double)file.bytes), file.bytes - 1);
    }
  }
  return std::min(done, total_);
}

void Progress::Tick() {
  std::unique_lock<std::mutex> lock(mutex_);
  int ticks = 0;
  while (!stop_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; })) {
    Clock::time_point now = now_();
    if (now - start_ < std::chrono::seconds(1)) continue;
    double seconds = std::chrono::duration<double>(now - start_).count();
    // Asked every time: the window may have been resized.
    int width = console::ErrorWidth();
    if (LineFits(total_, width)) {
      console::ShowLine(Line(EstimatedDone(now), total_, seconds, width, true));
      shown_ = true;
    } else if (ticks++ % PlainTicks == 0) {
      if (shown_) console::ClearLine();
      shown_ = false;
      console::PrintLine(PlainLine(EstimatedDone(now), total_, seconds));
    }
  }
}

void Progress::Begin(uint64_t key, uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  running_[key] = Running{bytes, now_()};
}

void Progress::End(uint64_t key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto at = running_.find(key);
  if (at == running_.end()) return;
  done_ += at->second.bytes;
  double seconds = std::chrono::duration<double>(now_() - at->second.start).count();
  if (at->second.bytes >= LargeFile) {
    largeBytes_ += at->second.bytes;
    largeSeconds_ += seconds;
  } else {
    smallBytes_ += at->second.bytes;
    smallSeconds_ += seconds;
  }
  running_.erase(at);
}

void Progress::NoteRate(uint64_t bytes, double seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  largeBytes_ += bytes;
  largeSeconds_ += seconds;
}

uint64_t Progress::DoneAt(Clock::time_point now) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return EstimatedDone(now);
}

bool Progress::HasRate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return largeSeconds_ > 0;
}

void Progress::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  if (ticker_.joinable()) ticker_.join();
  if (shown_) {
    console::ClearLine();
    shown_ = false;
  }
}
