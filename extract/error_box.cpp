// The one way the run reports a failure: a message box over the dialog on screen.
#include "extract/scan/state.h"
#include "extract/scan/texts.h"
#include "ui/progress.h"

void ErrorBox(const char* text) {
  // The message belongs to what the progress dialog shows.
  ShowProgressNow();
  MessageBoxA(state.mainWindow, text, TEXT_ERROR_TITLE, MB_OK | MB_ICONERROR);
}
