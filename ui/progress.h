// The progress dialog, the message pump that keeps it alive during extraction, and Cancel.
#pragma once
#include "platform/winapi.h"

INT_PTR CALLBACK ProgressDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Shows the bar's position; while an entry is written at most once per ProgressInterval
// (ms) short of the full bar, and the update held back then is shown by the first pump after
// the entry.
void UpdateProgress();
constexpr DWORD ProgressInterval = 100;
// Runs between entries and after every flush. 1 while not aborted; unwinds instead of
// returning when aborted while an entry is written.
int PumpMessages();
// Bar position in permille for the given counts.
int ProgressPosition(int doneBytes, int totalBytes);
