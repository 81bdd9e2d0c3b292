// A terminal: its size from the kernel, the rest of a line cleared with an escape sequence.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "builder/terminal.h"

namespace terminal {

bool ErrorIsTerminal() { return isatty(STDERR_FILENO); }

int ErrorWidth() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 40) return size.ws_col;
  return 80;
}

void ShowLine(const std::string& line) {
  std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
  std::fflush(stderr);
}

void ClearLine() {
  std::fprintf(stderr, "\r\x1b[K");
  std::fflush(stderr);
}

}  // namespace terminal
