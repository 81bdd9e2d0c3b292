// The progress dialog, the pump that keeps it alive during extraction, and Cancel.
#include "ui/progress.h"

#include <stdint.h>

#include "extract/state.h"
#include "extract/texts.h"
#include "extract/unwind.h"
#include "ui/resource_ids.h"

int ProgressPosition(int doneBytes, int totalBytes) {
  if (totalBytes == 0) return 0;
  // Past 2 GiB in all the signed counts have wrapped; take them as the unsigned sums they
  // are rather than multiply a negative count.
  if (doneBytes < 0 || totalBytes < 0) {
    uint32_t done = (uint32_t)doneBytes, total = (uint32_t)totalBytes;
    if (done >= total) return 1000;
    return (int)(done / (total / 1000 ? total / 1000 : 1));
  }
  if (doneBytes > totalBytes) return 1000;
  if (doneBytes < 1000000) return doneBytes * 1000 / totalBytes;
  return doneBytes / (totalBytes / 1000);
}

static DWORD progressShownAt;
static int progressPending;

void UpdateProgress() {
  int position = ProgressPosition(state.doneBytes, (int)state.totalBytes);
  // A repaint of the bar costs far more than a 32 KB flush (under Wine about a millisecond,
  // the whole bar drawn again for a step of one pixel, themed or not), so while an entry is
  // written the bar follows its count once per ProgressInterval; the full bar and every
  // update between entries show at once, and the pump shows what was held back as soon as
  // the entry is done.
  DWORD now = GetTickCount();
  if (state.writingEntry && position < 1000 && now - progressShownAt < ProgressInterval) {
    progressPending = 1;
    return;
  }
  progressPending = 0;
  progressShownAt = now;
  SendDlgItemMessageA(state.mainWindow, IDC_PROGRESS_BAR, PBM_SETPOS, (WPARAM)position, 0);
}

int PumpMessages() {
  if (progressPending && !state.writingEntry) UpdateProgress();
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    GetMessageA(&msg, nullptr, 0, 0);
    if (!IsDialogMessageA(state.mainWindow, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  if (state.aborted && state.writingEntry) Unwind(UnwindAborted);
  return state.aborted ? 0 : 1;
}

INT_PTR CALLBACK ProgressDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    SendDlgItemMessageA(window, IDC_PROGRESS_BAR, PBM_SETRANGE, 0, MAKELPARAM(0, 1000));
    // Centred over the destination dialog, which is still mainWindow at this moment.
    RECT owner, own;
    GetWindowRect(state.mainWindow, &owner);
    GetWindowRect(window, &own);
    int w = own.right - own.left, h = own.bottom - own.top;
    MoveWindow(window, (owner.left + owner.right - w) / 2, (owner.top + owner.bottom - h) / 2, w, h, FALSE);
    return 1;
  }
  if (message == WM_COMMAND && HIWORD(wParam) == 0 && (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDC_CANCEL)) {
    if (MessageBoxA(state.mainWindow, TEXT_CANCEL_QUESTION, TEXT_WARNING_TITLE, MB_YESNO | MB_ICONQUESTION) ==
        IDYES) {
      state.aborted = 1;
      state.userCancelled = 1;
    }
    return 1;
  }
  return 0;
}
