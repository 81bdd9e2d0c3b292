// The progress dialog, the message pump that keeps it alive during extraction, and Cancel.
#pragma once
#include "platform/winapi.h"

INT_PTR CALLBACK ProgressDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Shows the bar's position, and an entry's path in the label: at most once per
// ProgressInterval (ms) short of the full bar; what is held back is shown by the pump once
// the interval has passed, or by ShowProgressNow.
void UpdateProgress();
void ShowEntryLabel(const char* path);
// Label and bar up to date at once: before a question or a message, and when the walk ends.
void ShowProgressNow();
constexpr DWORD ProgressInterval = 100;
// PumpMessages (extract/scan/state.h) looks at the queue at most once per PumpInterval (ms);
// PumpNow looks at once, before a question.
int PumpNow();
constexpr DWORD PumpInterval = 15;
// Bar position in permille for the given counts.
int ProgressPosition(int doneBytes, int totalBytes);
