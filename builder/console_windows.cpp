// The console of Windows: standard output and error through a stream buffer that writes
// UTF-8 as wide characters to a console window, and the UTF-8 bytes unchanged to anything
// else; the arguments from the wide command line; the redrawn line in a console window, its
// width from the screen buffer, written in wide characters and padded with spaces, since
// consoles before Windows 10 know no escape sequences.
#include "builder/console.h"

#include <atomic>
#include <cstdio>
#include <iostream>
#include <streambuf>

#include "builder/wide_windows.h"

#include <shellapi.h>

namespace console {

namespace {

class ConsoleBuffer : public std::streambuf {
 public:
  ConsoleBuffer(DWORD which, std::FILE* file) : handle_(GetStdHandle(which)), file_(file) {
    DWORD mode = 0;
    console_ = GetConsoleMode(handle_, &mode) != 0;
  }

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) {
      pending_.push_back((char)c);
      if (pending_.size() >= 4096) Drain();
    }
    return traits_type::not_eof(c);
  }

  std::streamsize xsputn(const char* text, std::streamsize n) override {
    pending_.append(text, (size_t)n);
    if (pending_.size() >= 4096) Drain();
    return n;
  }

  int sync() override {
    Drain();
    return 0;
  }

 private:
  // Writes what is pending; on a console a character cut at the end waits for its rest.
  void Drain() {
    if (!console_) {
      std::fwrite(pending_.data(), 1, pending_.size(), file_);
      std::fflush(file_);
      pending_.clear();
      return;
    }
    size_t complete = pending_.size();
    for (size_t back = 1; back <= 3 && back <= pending_.size(); back++) {
      unsigned char c = (unsigned char)pending_[pending_.size() - back];
      if ((c & 0xC0) != 0x80) {
        size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (length > back) complete = pending_.size() - back;
        break;
      }
    }
    std::wstring text = wide::FromUtf8(pending_.substr(0, complete));
    DWORD written = 0;
    if (!text.empty()) WriteConsoleW(handle_, text.data(), (DWORD)text.size(), &written, nullptr);
    pending_.erase(0, complete);
  }

  HANDLE handle_;
  std::FILE* file_;
  bool console_ = false;
  std::string pending_;
};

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

std::vector<std::string> Start(int, char**) {
  // Never freed: the streams flush into them at exit, after every static object is gone.
  std::cout.rdbuf(new ConsoleBuffer(STD_OUTPUT_HANDLE, stdout));
  std::cerr.rdbuf(new ConsoleBuffer(STD_ERROR_HANDLE, stderr));
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> utf8;
  for (int i = 0; i < count; i++) utf8.push_back(wide::ToUtf8(arguments[i], wcslen(arguments[i])));
  LocalFree(arguments);
  return utf8;
}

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

}  // namespace console
