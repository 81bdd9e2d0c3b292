// A console window: its width from the screen buffer, and lines written in wide characters
// and padded with spaces, since consoles before Windows 10 know no escape sequences.
#include "builder/terminal.h"

#include "builder/wide_windows.h"

namespace terminal {

namespace {

HANDLE Error() { return GetStdHandle(STD_ERROR_HANDLE); }

void Write(const std::wstring& text) {
  DWORD written = 0;
  WriteConsoleW(Error(), text.data(), (DWORD)text.size(), &written, nullptr);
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
  return width >= 40 ? width : 80;
}

void ShowLine(const std::string& line) {
  std::wstring text = wide::FromUtf8(line);
  // The last column stays free: a character there moves the cursor to the next line.
  size_t room = (size_t)ErrorWidth() - 1;
  std::wstring padding = text.size() < room ? std::wstring(room - text.size(), L' ') : L"";
  Write(L"\r" + text + padding + L"\r" + text);
}

void ClearLine() { Write(L"\r" + std::wstring((size_t)ErrorWidth() - 1, L' ') + L"\r"); }

}  // namespace terminal
