// Code page conversions through the Win32 calls, and unbuffered line output.
#include "text_codec.h"

#include <windows.h>

// Converts text by asking Win32 for the length first, then filling a string of exactly that size
// in a second call. Lengths are passed explicitly, so no terminator is counted and embedded nulls
// do not cut the text short. Those calls reject a zero length, which is why empty text returns
// early. UTF-16 is the pivot between UTF-8 and code page 1252.
std::wstring Utf8ToWide(const std::string& text) {
  if (text.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), out.data(), n);
  return out;
}

std::string WideToUtf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), out.data(), n, nullptr, nullptr);
  return out;
}

std::string Cp1252ToUtf8(const std::string& text) {
  if (text.empty()) return std::string();
  int n = MultiByteToWideChar(1252, 0, text.data(), (int)text.size(), nullptr, 0);
  std::wstring wide(n, L'\0');
  MultiByteToWideChar(1252, 0, text.data(), (int)text.size(), wide.data(), n);
  return WideToUtf8(wide);
}

bool Utf8ToCp1252(const std::string& text, std::string& out) {
  out.clear();
  if (text.empty()) return true;
  std::wstring wide = Utf8ToWide(text);
  BOOL lossy = FALSE;
  // Without the no-best-fit flag a lookalike could replace a character and leave lossy unset. On a
  // false result, out still holds the text with default characters substituted.
  int n = WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, wide.data(), (int)wide.size(), nullptr, 0, nullptr, &lossy);
  out.assign(n, '\0');
  WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, wide.data(), (int)wide.size(), out.data(), n, nullptr, &lossy);
  return !lossy;
}

std::string Quoted(const std::wstring& text) {
  std::wstring shown;
  for (size_t i = 0; i < text.size(); i++) {
    // CR is dropped only before LF, so "a\r\nb" gives "a|b" while a lone CR still yields its own
    // bar.
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
    shown += (text[i] == L'\n' || text[i] == L'\r') ? L'|' : text[i];
  }
  return "\"" + WideToUtf8(shown) + "\"";
}

static void WriteTo(DWORD which, const std::string& line) {
  std::string out = line + "\n";
  DWORD written = 0;
  // Writing to the raw handle bypasses the C runtime, which could buffer the line or turn '\n'
  // into CR LF.
  WriteFile(GetStdHandle(which), out.data(), (DWORD)out.size(), &written, nullptr);
}

void PrintLine(const std::string& line) { WriteTo(STD_OUTPUT_HANDLE, line); }
void PrintNote(const std::string& line) { WriteTo(STD_ERROR_HANDLE, "sfxdrive: " + line); }
