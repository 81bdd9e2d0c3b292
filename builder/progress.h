// The progress bar on the terminal for packs that take longer than a second: bytes done,
// rate and time left, on one line of standard error that is cleared at the end.
#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

class Progress {
 public:
  // Shown only when `enabled` and standard error is a terminal.
  Progress(uint64_t totalBytes, bool enabled);
  ~Progress();
  void Advance(uint64_t bytes);
  // Clears the line so that what follows starts clean.
  void Finish();

  // One line of the bar, e.g. " 45% [#########           ]  90.1 of 200.0 MB  12.3 MB/s  0:08 left".
  static std::string Line(uint64_t done, uint64_t total, double seconds, int width);

 private:
  using Clock = std::chrono::steady_clock;
  void Draw();
  uint64_t total_, done_ = 0;
  bool enabled_, shown_ = false;
  Clock::time_point start_, lastDraw_;
};
