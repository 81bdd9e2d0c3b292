// Placing the extractor's dialogs.
#pragma once
#include "platform/winapi.h"

// Moves `window`, keeping its size, so that its centre is the centre of `over` (the progress
// dialog over the destination dialog), or of the screen when `over` is null or no window
// (the destination dialog).
void CentreWindow(HWND window, HWND over);
