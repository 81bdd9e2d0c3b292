// The progress dialog, the message pump that keeps it alive during extraction, and Cancel.
#pragma once
#include "platform/winapi.h"

INT_PTR CALLBACK ProgressDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void UpdateProgress();
// 1 while not aborted; unwinds instead of returning when aborted while an entry is written.
int PumpMessages();
// Bar position in permille for the given counts.
int ProgressPosition(int doneBytes, int totalBytes);
