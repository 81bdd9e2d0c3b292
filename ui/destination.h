// The destination dialog that asks where to extract.
#pragma once
#include "platform/winapi.h"

void ChooseDestination();
INT_PTR CALLBACK DestinationDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void DefaultFolderName();
