// Placing the extractor's dialogs.
#include "ui/centre.h"

void CentreWindow(HWND window, const RECT& area) {
  RECT own;
  GetWindowRect(window, &own);
  int w = own.right - own.left, h = own.bottom - own.top;
  MoveWindow(window, (area.left + area.right - w) / 2, (area.top + area.bottom - h) / 2, w, h, FALSE);
}
