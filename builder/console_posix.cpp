// The console of a POSIX system: arguments and output are bytes already, UTF-8 by the
// convention of the system; the redrawn line is a terminal's, its size from the kernel, the
// rest of a line cleared with an escape sequence.
#include "builder/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace console {

std::vector<std::string> Start(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

namespace {

constexpr char Clear[] = "\r\x1b[K";
std::atomic<bool> lineShown{false};
struct sigaction previous[2];
constexpr int Watched[2] = {SIGINT, SIGTERM};

// Clears the line, then lets what was there before (the output's cleanup, or the default)
// handle the signal.
void ClearAndPassOn(int signal) {
  if (lineShown.exchange(false)) {
    ssize_t ignored = write(STDERR_FILENO, Clear, sizeof Clear - 1);
    (void)ignored;
  }
  for (int i = 0; i < 2; i++) {
    if (Watched[i] != signal) continue;
    sigaction(signal, &previous[i], nullptr);
    if (previous[i].sa_handler != SIG_DFL && previous[i].sa_handler != SIG_IGN) previous[i].sa_handler(signal);
    else raise(signal);
  }
}

void WatchSignals() {
  static std::atomic<bool> watching{false};
  if (watching.exchange(true)) return;
  for (int i = 0; i < 2; i++) {
    struct sigaction action {};
    action.sa_handler = ClearAndPassOn;
    sigemptyset(&action.sa_mask);
    sigaction(Watched[i], &action, &previous[i]);
  }
}

}  // namespace

bool ErrorIsTerminal() { return isatty(STDERR_FILENO); }

int ErrorWidth() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void ShowLine(const std::string& line) {
  WatchSignals();
  std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
  std::fflush(stderr);
  lineShown = true;
}

void ClearLine() {
  lineShown = false;
  std::fprintf(stderr, "%s", Clear);
  std::fflush(stderr);
}

void PrintLine(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace console
