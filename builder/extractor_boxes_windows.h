// Compiled in front of every file of the extractor's code in the Windows mksfx: its message
// boxes are recorded for --test and --list to quote, never shown, since mksfx runs in a
// console (and on build machines without anyone to click them away).
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <shellapi.h>
// The extractor's own include defines these again, now that the headers above are in.
#undef WIN32_LEAN_AND_MEAN
#undef NOMINMAX

// extractor_session_windows.cpp: keeps the text and answers as a user who declines would.
int WINAPI RecordedMessageBox(HWND owner, LPCSTR text, LPCSTR title, UINT type);
#define MessageBoxA RecordedMessageBox
