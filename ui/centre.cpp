// Placing the extractor's dialogs.
#include "ui/centre.h"

void CentreWindow(HWND window, HWND over) {
  RECT area, own;
  // GetWindowRect fails for a null or dead window and leaves `area` as it was.
  if (!GetWindowRect(over, &area)) {
    area.left = area.top = 0;
    area.right = GetSystemMetrics(SM_CXSCREEN);
    area.bottom = GetSystemMetrics(SM_CYSCREEN);
  }
  GetWindowRect(window, &own);
  int w = own.right - own.left, h = own.bottom - own.top;
  MoveWindow(window, (area.left + area.right - w) / 2, (area.top + area.bottom - h) / 2, w, h, FALSE);
}
