// Placing the extractor's dialogs.
#pragma once
#include "platform/winapi.h"

// Moves `window`, keeping its size, so that its centre is the centre of `area` (screen
// coordinates): the screen for the destination dialog, that dialog for the progress dialog.
void CentreWindow(HWND window, const RECT& area);
