// What setuprec.exe, started by the program through ShellExecuteA, wrote down.
#pragma once
#include <string>
#include <vector>

// Where setuprec.exe appends "PATH|CWD" lines (code page 1252).
constexpr const wchar_t* kSetupRecordLog = L"C:\\setuprec.log";

void ForgetSetupRecords();

// Waits (at most timeoutMs) for the processes the program started, then returns one
// transcript line per record and removes the log.
std::vector<std::string> CollectShellLines(unsigned long programId, unsigned long timeoutMs);
