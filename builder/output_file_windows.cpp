// Temporary file, buffered writes, rename into place; Ctrl+C, Ctrl+Break and the closing of
// the console window remove the temporary file on the way out.
#include "builder/output_file.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "builder/failure.h"
#include "builder/host_files.h"
#include "builder/wide_windows.h"

namespace {

// The temporary file being written, for the console handler (one output per process).
wchar_t pendingPath[32800];
std::atomic<bool> handlerSet{false};

// Runs on a thread of its own while the others go on. The file stays open until the
// process ends; opened for sharing deletion, it is marked now and gone when it closes.
BOOL WINAPI RemovePending(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT ||
      event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    if (pendingPath[0]) DeleteFileW(pendingPath);
  }
  return FALSE;  // and the default handler ends the process
}

std::wstring TemporaryName(const std::string& path) {
  size_t slash = hostfiles::LastSeparator(path);
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  static std::atomic<unsigned> count{0};
  char unique[40];
  std::snprintf(unique, sizeof unique, ".%lx%lx%x", (unsigned long)GetCurrentProcessId(), (unsigned long)GetTickCount(),
                count++);
  return wide::Path(folder + "." + name + unique);
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path) {
  DWORD attributes = GetFileAttributesW(wide::Path(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) throw Failure(path, "is a folder");
  if (!handlerSet.exchange(true)) SetConsoleCtrlHandler(RemovePending, TRUE);
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD error = 0;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; attempt++) {
    std::wstring temporary = TemporaryName(path);
    if (temporary.size() >= sizeof pendingPath / sizeof pendingPath[0]) throw Failure(path, "the path is too long");
    // The name is where the handler looks before the file exists: a Ctrl+C right after it
    // appears still finds it.
    std::copy(temporary.begin(), temporary.end(), pendingPath);
    pendingPath[temporary.size()] = 0;
    file = CreateFileW(pendingPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    error = GetLastError();
    if (file == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    pendingPath[0] = 0;
    throw Failure(path, "cannot create a file there: " + wide::ErrorText(error));
  }
  handle_ = (intptr_t)file;
  temporary_ = wide::ToUtf8(pendingPath, std::wstring(pendingPath).size());
  buffer_.reserve(BufferSize);
}

OutputFile::~OutputFile() {
  if (handle_ != -1) CloseHandle((HANDLE)handle_);
  if (!committed_ && !temporary_.empty()) DeleteFileW(wide::FromUtf8(temporary_).c_str());
  pendingPath[0] = 0;
}

void OutputFile::Flush() {
  const char* at = buffer_.data();
  size_t left = buffer_.size();
  while (left > 0) {
    DWORD n = 0;
    if (!WriteFile((HANDLE)handle_, at, (DWORD)left, &n, nullptr)) {
      throw Failure(path_, "cannot write: " + wide::LastErrorText());
    }
    at += n;
    left -= n;
  }
  buffer_.clear();
}

void OutputFile::Commit() {
  Flush();
  if (!FlushFileBuffers((HANDLE)handle_)) throw Failure(path_, "cannot write: " + wide::LastErrorText());
  HANDLE file = (HANDLE)handle_;
  handle_ = -1;
  if (!CloseHandle(file)) throw Failure(path_, "cannot write: " + wide::LastErrorText());
  // Replaces an existing file in one step; one that is read-only, or open in a program
  // that does not share it (the old paket.exe still running), stays as it was.
  if (!MoveFileExW(wide::FromUtf8(temporary_).c_str(), wide::Path(path_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw Failure(path_, "cannot replace it: " + wide::LastErrorText());
  }
  committed_ = true;
  pendingPath[0] = 0;
}
