// The progress bar on the terminal for packs that take longer than a second: bytes done,
// rate and time left, on one line of standard error that is cleared at the end.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class Progress {
 public:
  // Shown only when `enabled` and standard error is a terminal; then a thread of its own
  // redraws the bar ten times a second, so that it moves while one large file is compressed.
  Progress(uint64_t totalBytes, bool enabled);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Whether the bar may be shown at all: the caller skips work that only serves it.
  bool Shown() const { return enabled_; }
  // A file of `bytes` that one worker compresses in a single call of the compressor, which
  // tells nobody how far it has come: until End, the bar counts it by the rate measured so
  // far, never to its end. End counts it whole and adds it to that rate.
  void Begin(uint64_t key, uint64_t bytes);
  void End(uint64_t key);
  // A rate measured on a sample, for before any file has ended.
  void NoteRate(uint64_t bytes, double seconds);
  bool HasRate() const;
  // What the bar shows as done at `now`: the files ended, and the running ones by the rate.
  uint64_t DoneAt(std::chrono::steady_clock::time_point now) const;
  // Clears the line so that what follows starts clean.
  void Finish();

  // One line of the bar, e.g. " 45% [#########           ]  90.1 of 200.0 MB  12.3 MB/s  0:08 left".
  // `steady`: the figures get the room the widest of them can take for this total, so that
  // the bar keeps its width from the first line to the last.
  static std::string Line(uint64_t done, uint64_t total, double seconds, int width, bool steady = false);

 private:
  using Clock = std::chrono::steady_clock;
  struct Running {
    uint64_t bytes;
    Clock::time_point start;
  };
  void Tick();
  uint64_t EstimatedDone(Clock::time_point now) const;  // under mutex_
  const uint64_t total_;
  const bool enabled_;
  const Clock::time_point start_;
  mutable std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false, shown_ = false;
  uint64_t done_ = 0;
  std::map<uint64_t, Running> running_;
  uint64_t measuredBytes_ = 0;   // files ended, and samples
  double measuredSeconds_ = 0;   // what compressing them took, on one thread
  std::thread ticker_;
};
