// Tells the program's windows apart and reads what the user would see in them.
#pragma once
#include <windows.h>

#include <string>

#include "extract/scan/texts.h"

enum class WindowKind { kDestination, kProgress, kBox, kBrowser, kOther };

// Both of the extractor's own dialogs carry this caption (their templates take it from texts.h).
constexpr const wchar_t* kOwnCaption = L"" TEXT_CAPTION;

// destinationDialog: the destination dialog seen so far (the browser's owner), or null.
WindowKind ClassifyWindow(HWND window, HWND destinationDialog);
const char* KindName(WindowKind kind);

// The text of a window or of a dialog's control, read with WM_GETTEXT across processes.
std::wstring WindowText(HWND window);
std::wstring ControlText(HWND dialog, int id);

// A message box's buttons as the transcript names them: "ok", "yesno", "yesnocancel", ...
std::string BoxButtons(HWND box);
