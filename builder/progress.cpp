// Drawing the bar at most ten times a second once a second has passed.
#include "builder/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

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

int TerminalWidth() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 40) return size.ws_col;
  return 80;
}

}  // namespace

Progress::Progress(uint64_t totalBytes, bool enabled)
    : total_(totalBytes), enabled_(enabled && isatty(STDERR_FILENO)), start_(Clock::now()) {}

Progress::~Progress() { Finish(); }

std::string Progress::Line(uint64_t done, uint64_t total, double seconds, int width) {
  int percent = total == 0 ? 100 : (int)(done * 100 / total);
  std::string tail = "  " + Megabytes(done) + " of " + Megabytes(total) + " MB";
  if (seconds > 0 && done > 0) {
    double rate = (double)done / seconds;
    tail += "  " + Megabytes((uint64_t)rate) + " MB/s";
    if (done < total) tail += "  " + Duration((double)(total - done) / rate) + " left";
  }
  char head[8];
  std::snprintf(head, sizeof head, "%3d%% ", percent);
  int barWidth = width - 1 - (int)std::string(head).size() - 2 - (int)tail.size();
  if (barWidth < 10) return head + tail.substr(2);
  int filled = total == 0 ? barWidth : (int)((double)done / (double)total * barWidth);
  return head + ("[" + std::string((size_t)filled, '#') + std::string((size_t)(barWidth - filled), ' ') + "]") + tail;
}

void Progress::Draw() {
  double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  std::string line = Line(done_, total_, seconds, TerminalWidth());
  std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
  std::fflush(stderr);
  shown_ = true;
}

void Progress::Advance(uint64_t bytes) {
  done_ += bytes;
  if (!enabled_) return;
  Clock::time_point now = Clock::now();
  if (now - start_ < std::chrono::seconds(1)) return;
  if (shown_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  Draw();
}

void Progress::Finish() {
  if (shown_) {
    std::fprintf(stderr, "\r\x1b[K");
    std::fflush(stderr);
    shown_ = false;
  }
  enabled_ = false;
}
