// The progress bar on the terminal for packs that take longer than a second: bytes done,
// rate and time left, on one line of standard error that is cleared at the end.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class Progress {
 public:
  using Clock = std::chrono::steady_clock;
  // Shown only when `enabled` and standard error is a terminal; then a thread of its own
  // redraws the bar ten times a second, so that it moves while one large file is compressed.
  // `now` is the clock it reads (tests give one of their own).
  Progress(uint64_t totalBytes, bool enabled, std::function<Clock::time_point()> now = Clock::now);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Whether the bar may be shown at all: the caller skips work that only serves it.
  bool Shown() const { return enabled_; }
  // A file of `bytes` that one worker reads and compresses in a single call of the
  // compressor, which tells nobody how far it has come: until End, the bar counts it by the
  // rate measured so far. Past half the time that rate gives it, the count slows down
  // (three quarters at that time, seven eighths at twice it, ...), so that the bar keeps
  // moving however wrong the rate was, and never reaches the file's end before End. End
  // counts it whole and adds what it took to the rate.
  void Begin(uint64_t key, uint64_t bytes);
  void End(uint64_t key);
  // A rate measured on a sample of a large file, for before any large file has ended.
  void NoteRate(uint64_t bytes, double seconds);
  // Whether a rate of compressing large files is known. Small files tell little of it: their
  // time goes into opening and reading them, so their rate is kept apart and serves only as
  // long as nothing large was measured.
  bool HasRate() const;
  // What the bar shows as done at `now`: the files ended, and the running ones by the rate.
  uint64_t DoneAt(std::chrono::steady_clock::time_point now) const;
  // Clears the line so that what follows starts clean.
  void Finish();

  // Files from this size on measure the rate of compressing bytes rather than of opening files.
  static constexpr uint64_t LargeFile = 1u << 20;

  // One line of the bar, e.g. " 45% [#########           ]  90.1 of 200.0 MB  12.3 MB/s  0:08 left".
  // `steady`: the figures get the room the widest of them can take for this total, so that
  // the bar keeps its width from the first line to the last.
  static std::string Line(uint64_t done, uint64_t total, double seconds, int width, bool steady = false);
  // Whether the steady line fits `width` columns (the last column left free); a terminal
  // narrower gets a plain line every few seconds, each on a line of its own.
  static bool LineFits(uint64_t total, int width);
  // That plain line, e.g. " 45%  90.1 of 200.0 MB  0:08 left".
  static std::string PlainLine(uint64_t done, uint64_t total, double seconds);

 private:
  struct Running {
    uint64_t bytes;
    Clock::time_point start;
  };
  void Tick();
  uint64_t EstimatedDone(Clock::time_point now) const;  // under mutex_
  double BytesPerSecond() const;                        // under mutex_; 0 when unknown
  const uint64_t total_;
  const std::function<Clock::time_point()> now_;
  const bool enabled_;
  const Clock::time_point start_;
  mutable std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false, shown_ = false;
  uint64_t done_ = 0;
  std::map<uint64_t, Running> running_;
  // Large files ended and samples; small files ended. What they took, on one thread.
  uint64_t largeBytes_ = 0, smallBytes_ = 0;
  double largeSeconds_ = 0, smallSeconds_ = 0;
  std::thread ticker_;
};
