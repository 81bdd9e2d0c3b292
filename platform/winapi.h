// The one include through which extraction, decoding and dialog code reach the
// operating system. The stub sees the real Win32 headers; the host build sees the
// stand-in's declarations with the same names, signatures and return conventions.
#pragma once

#ifdef _WIN32
// Also compiled into mksfx.exe, whose C++ runtime may have set these already.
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
#else
#include "platform/host_win32.h"
#endif
