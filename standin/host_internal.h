// What the stand-in's source files share among themselves; not for tests or the extractor.
#pragma once
#include <string>

#include "standin/host.h"
#include "platform/host_win32.h"

namespace host::detail {

void SetError(DWORD code);
// Every Win32 call of the stand-in reports itself here first, with its path where it has one:
// the call trace (call_trace.cpp).
void Called(const char* name, const char* path = nullptr);

// The stand-in's clock moves on by a millisecond (GetTickCount).
void AdvanceClock();

// Upper case in code page 1252, as lstrcmpiA and the file system compare names.
unsigned char UpperAnsi(unsigned char c);

// Counts one call of this kind; true when the call is to fail.
bool CallFails(Call kind);
// For the WriteFile just counted: true and the byte count when it is to be cut short.
bool WriteIsShort(uint32_t& bytes);

// Windows full path of `name` as GetFullPathNameA resolves it; false for an empty or
// malformed path.
bool FullWindowsPath(const std::string& name, std::string& full);
// False (error set) for a path of MAX_PATH characters or more given to `call`, after
// aborting the process unless the abort is turned off.
bool PathLengthAccepted(const char* path, const char* call, DWORD& error);
// Host path of a Windows path. On failure sets `error` to what Windows would report. A
// limit other than SIZE_MAX marks a file call: its path length is checked as above.
// Through `lastAbsent`, when given: whether the lookup found the last name absent, in any
// letter case, from a folder that is there (so a stat of the result would fail and one of
// its folder succeed).
bool ToHostPath(const std::string& name, std::string& hostPath, DWORD& error, size_t limit,
                bool* lastAbsent = nullptr);
// The stand-in made a file or folder at this host path / removed one; any other change
// to the host folders (setup, tests writing there themselves) forgets what was read.
void NameMade(const std::string& hostPath);
void NameGone(const std::string& hostPath);
void ForgetFolderNames();
constexpr size_t FilePathLimit = 260;    // MAX_PATH, terminator included
constexpr size_t FolderPathLimit = 248;  // MAX_PATH minus room for an 8.3 name
// Host path of the module file, "" when unset or unmapped.
std::string ModuleHostPath();
std::string ModuleWindowsPath();

// DOS attributes other than read-only and directory, as recorded for a host path.
bool RecordedAttributes(const std::string& hostPath, DWORD& attributes);
// A file just created (so without the xattr) that keeps the archive bit alone gets no
// xattr: a file without one reads as archive, inside the stand-in and out.
enum class HostFile { Existing, JustCreated };
void RecordAttributes(const std::string& hostPath, DWORD attributes, HostFile file = HostFile::Existing);
void ForgetAttributes(const std::string& hostPath);
// Full attribute word as GetFileAttributesA reports it; INVALID_FILE_ATTRIBUTES if missing.
DWORD AttributesOf(const std::string& hostPath);

// Whether an open handle on this file (device, inode) forbids a new open / a delete.
bool SharingAllows(uint64_t device, uint64_t inode, DWORD access, DWORD share);
bool DeleteAllowed(uint64_t device, uint64_t inode, DWORD& error);

// The desktop, for the scripted user.
// The user types `text` into the edit control (the limit applies) of a live dialog.
void UserTypes(HWND dialog, int id, const std::string& text);
// The user clicks a button / presses a key: posted to the control as Windows would.
void PostClick(HWND dialog, int id);
void PostKey(HWND dialog, int virtualKey);
bool IsLiveDialog(HWND window);
LRESULT SendToDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Delivers a retrieved message to its window; `viaDialog`: IsDialogMessageA's navigation keys.
LRESULT Deliver(const MSG& msg, bool viaDialog);
bool BelongsTo(HWND dialog, HWND window);  // window is the dialog or one of its controls
HWND ControlHandle(HWND dialog, int id);
HWND FocusedControl(HWND dialog);

// The scripted user, for the desktop. Each either answers or ends in ScenarioError.
void WaitForDestinationInput(HWND dialog);        // GetMessageA found nothing to return
void ProgressPeeked(HWND progress);               // PeekMessageA while it lives
// Bytes that WriteFile wrote since Reset, for the scripted user.
uint64_t BytesWritten();
int AnswerBox(unsigned type, const std::string& text);  // an IDxxx the box has
bool AnswerBrowse(std::string& folder);           // false: cancelled
// "" when the script is played out, else the scenario error for the actions left over.
std::string LeftOverActions();
bool StrictScript();

void ResetPaths();
void ResetFiles();
void ResetAttributes();
void ResetFaults();
void ResetKernel();
void ResetDiskSpace();
void ResetOemText();
void ResetTranscript();
void ResetDesktop();
void ResetMessages();
void ResetShell();
void ResetMessageBoxes();
void ResetScript();

}  // namespace host::detail
