// A console window: its width from the screen buffer, and lines written in wide characters
// and padded with spaces, since consoles before Windows 10 know no escape sequences.
#include "builder/terminal.h"

#include <atomic>

#include "builder/wide_windows.h"

namespace terminal {

namespace {

HANDLE Error() { return GetStdHandle(STD_ERROR_HANDLE); }

void Write(const std::wstring& text) {
  DWORD written = 0;
  WriteConsoleW(Error(), text.data(), (DWORD)text.size(), &written, nullptr);
}

std::atomic<bool> lineShown{false};

void Clear() { Write(L"\r" + std::wstring((size_t)ErrorWidth() - 1, L' ') + L"\r"); }

// Runs on a thread of its own, before the handler set earlier (the output's cleanup) and the
// default that ends the process.
BOOL WINAPI ClearOnInterrupt(DWORD) {
  if (lineShown.exchange(false)) Clear();
  return FALSE;
}

}  // namespace

bool ErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(Error(), &mode) != 0;
}

int ErrorWidth() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(Error(), &info)) return 80;
  int width = info.srWindow.Right - info.srWindow.Left + 1;
  return width > 1 ? width : 80;
}

void ShowLine(const std::string& line) {
  static std::atomic<bool> watching{false};
  if (!watching.exchange(true)) SetConsoleCtrlHandler(ClearOnInterrupt, TRUE);
  std::wstring text = wide::FromUtf8(line);
  // The last column stays free: a character there moves the cursor to the next line.
  size_t room = (size_t)ErrorWidth() - 1;
  std::wstring padding = text.size() < room ? std::wstring(room - text.size(), L' ') : L"";
  Write(L"\r" + text + padding + L"\r" + text);
  lineShown = true;
}

void ClearLine() {
  lineShown = false;
  Clear();
}

void PrintLine(const std::string& line) { Write(wide::FromUtf8(line) + L"\r\n"); }

}  // namespace terminal
