// What the hook DLL inside the driven program tells the driver, and how.
#pragma once
#include <windows.h>

// The driver's hidden window that receives the reports; one driver runs per Wine prefix.
#define SFXDRIVE_SINK_CLASS "KorvalinSfxDriveSink"

// Sent (not posted) by the program's own thread right after one of its top-level windows
// became visible, so the driver can read the window before the program moves on.
// wParam: the icon of a message box (enum BoxIcon), lParam: the window.
constexpr UINT kWindowShownMessage = WM_APP + 0x51;

enum BoxIcon : WPARAM {
  kIconNone = 0,
  kIconError = 1,
  kIconQuestion = 2,
  kIconWarning = 3,
  kIconInformation = 4,
  kIconOther = 5,
};

// Control ids inside the message boxes that Wine's user32 builds.
constexpr int kBoxTextId = 0xFFFF;
constexpr int kBoxIconId = 0x0440;

// The exported hook procedure, installed for the program's main thread.
#define SFXDRIVE_HOOK_PROC "SfxShowHook@12"
