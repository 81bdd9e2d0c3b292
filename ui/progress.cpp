// The progress dialog, the pump that keeps it alive during extraction, and Cancel.
#include "ui/progress.h"

#include <stdint.h>

#include "decode/unwind.h"
#include "extract/scan/names.h"
#include "extract/scan/state.h"
#include "extract/scan/texts.h"
#include "ui/resource_ids.h"
#include "ui/centre.h"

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

// A repaint of the bar or of the label costs far more than a small file or a 32 KB flush
// (under Wine about a millisecond each: the whole control drawn again for a step of one
// pixel or a new name, themed or not), so both follow the counts and the entries once per
// ProgressInterval. The full bar shows at once, and ShowProgressNow brings both up to date
// before every question and message and when the walk ends.
static DWORD shownAt;
static int barPending, labelPending, pendingPosition;
// A label held back: paths longer than this are shown at once (they fail anyway).
static char pendingLabel[MAX_PATH + 1];

static int IntervalPassed(DWORD now) { return now - shownAt >= ProgressInterval; }

void ShowProgressNow() {
  if (labelPending) SendDlgItemMessageA(state.mainWindow, IDC_CURRENT_ENTRY, WM_SETTEXT, 0, (LPARAM)pendingLabel);
  if (barPending) SendDlgItemMessageA(state.mainWindow, IDC_PROGRESS_BAR, PBM_SETPOS, (WPARAM)pendingPosition, 0);
  if (labelPending || barPending) shownAt = GetTickCount();
  labelPending = barPending = 0;
}

void UpdateProgress() {
  pendingPosition = ProgressPosition((int)state.doneBytes, (int)state.totalBytes);
  barPending = 1;
  if (pendingPosition == 1000 || IntervalPassed(GetTickCount())) ShowProgressNow();
}

void ShowEntryLabel(const char* path) {
  int length = TextLength(path);
  if (length > MAX_PATH) {
    labelPending = 0;
    SendDlgItemMessageA(state.mainWindow, IDC_CURRENT_ENTRY, WM_SETTEXT, 0, (LPARAM)path);
    return;
  }
  CopyBytes(pendingLabel, path, length + 1);
  labelPending = 1;
  if (IntervalPassed(GetTickCount())) ShowProgressNow();
}

// A look into the queue costs a round trip to the window system (under Wine about 25 us, as
// much as writing a small file), so the pump looks at most once per PumpInterval: a click
// waits no longer than that. The first pump of the walk looks, and so does PumpNow.
static DWORD peekedAt;
static int peekDue;

int PumpNow() {
  peekDue = 1;
  return PumpMessages();
}

int PumpMessages() {
  DWORD now = GetTickCount();
  if ((barPending || labelPending) && IntervalPassed(now)) ShowProgressNow();
  if (peekDue || now - peekedAt >= PumpInterval) {
    peekDue = 0;
    peekedAt = now;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      GetMessageA(&msg, nullptr, 0, 0);
      if (!IsDialogMessageA(state.mainWindow, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
  }
  if (state.aborted && state.writingEntry) Unwind(UnwindAborted);
  return state.aborted ? 0 : 1;
}

INT_PTR CALLBACK ProgressDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    SendDlgItemMessageA(window, IDC_PROGRESS_BAR, PBM_SETRANGE, 0, MAKELPARAM(0, 1000));
    // Centred over the destination dialog, which is still mainWindow at this moment.
    CentreWindow(window, state.mainWindow);
    // The walk's first pump looks into the queue whatever the clock says.
    peekDue = 1;
    return 1;
  }
  if (message == WM_COMMAND && HIWORD(wParam) == 0 && (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDC_CANCEL)) {
    ShowProgressNow();
    if (MessageBoxA(state.mainWindow, TEXT_CANCEL_QUESTION, TEXT_WARNING_TITLE, MB_YESNO | MB_ICONQUESTION) ==
        IDYES) {
      state.aborted = 1;
      state.userCancelled = 1;
    }
    // While the question was open the user may have changed the folders.
    ForgetReachedFolder();
    return 1;
  }
  return 0;
}
