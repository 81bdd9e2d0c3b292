// UTF-8 and the wide characters of the Windows calls; paths past MAX_PATH; error texts.
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace wide {

inline std::wstring FromUtf8(const std::string& text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0);
  std::wstring out((size_t)n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), out.data(), n);
  return out;
}

inline std::string ToUtf8(const wchar_t* text, size_t length) {
  if (length == 0) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text, (int)length, nullptr, 0, nullptr, nullptr);
  std::string out((size_t)n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, (int)length, out.data(), n, nullptr, nullptr);
  return out;
}

inline std::string ToUtf8(const std::wstring& text) { return ToUtf8(text.data(), text.size()); }

// The absolute form of a path, "" when Windows cannot give one.
inline std::wstring FullPath(const std::wstring& path) {
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return {};
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  full.resize(n);
  return full;
}

// A path for the wide calls. One that is too long for the plain form gets the "\\?\" prefix
// on its absolute form, which lifts the limit of MAX_PATH (260) characters.
inline std::wstring Path(const std::string& utf8) {
  std::wstring path = FromUtf8(utf8);
  if (path.size() < 240 || path.rfind(L"\\\\?\\", 0) == 0) return path;
  std::wstring full = FullPath(path);
  if (full.empty()) return path;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The system's text for an error code, in UTF-8, without the final full stop and line end.
inline std::string ErrorText(DWORD code) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, (LPWSTR)&text, 0, nullptr);
  std::string message = n ? ToUtf8(text, n) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                              message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

inline std::string LastErrorText() { return ErrorText(GetLastError()); }

}  // namespace wide
