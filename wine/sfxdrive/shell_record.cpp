// Turns setuprec.exe's log into "shell open" lines. The program has ended already; what it
// started may still be running, so those processes are waited for first.
#include "shell_record.h"

#include <windows.h>
#include <tlhelp32.h>

#include "text_codec.h"

// Clears the log before a run and again once it has been read, so one run's records do not count
// in the next. CollectShellLines waits for the program's children, then reads, deletes and parses
// the log, in that order because a running child may not have written its record yet.
void ForgetSetupRecords() { DeleteFileW(kSetupRecordLog); }

static void WaitForStartedProcesses(DWORD parent, DWORD timeoutMs) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  std::vector<HANDLE> started;
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    // A child keeps its parent's id after the parent has ended, and main still holds the program's
    // process handle, so that id has not been reused.
    if (entry.th32ParentProcessID != parent) continue;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID);
    if (process) started.push_back(process);
  }
  CloseHandle(snapshot);
  DWORD start = GetTickCount();
  for (HANDLE process : started) {
    DWORD spent = GetTickCount() - start;
    // All children share one timeout: if the first takes 1000 of 3000 ms, the second gets at most
    // 2000.
    WaitForSingleObject(process, spent < timeoutMs ? timeoutMs - spent : 0);
    CloseHandle(process);
  }
}

static std::string ReadLog() {
  // Sharing write access lets this open succeed while a child that outlived the timeout still has
  // the log open for appending.
  HANDLE file = CreateFileW(kSetupRecordLog, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  std::string content;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
  CloseHandle(file);
  return content;
}

std::vector<std::string> CollectShellLines(unsigned long programId, unsigned long timeoutMs) {
  WaitForStartedProcesses(programId, timeoutMs);
  std::string log = ReadLog();
  ForgetSetupRecords();
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    // A last record without a line end still counts.
    if (end == std::string::npos) end = log.size();
    std::string record = log.substr(start, end - start);
    start = end + 1;
    if (!record.empty() && record.back() == '\r') record.pop_back();
    size_t bar = record.find('|');
    if (bar == std::string::npos) continue;
    lines.push_back("shell open " + Quoted(Utf8ToWide(Cp1252ToUtf8(record.substr(0, bar)))) + " dir " +
                    Quoted(Utf8ToWide(Cp1252ToUtf8(record.substr(bar + 1)))));
  }
  return lines;
}
