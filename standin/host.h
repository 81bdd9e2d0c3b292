// Control of the Linux stand-in for the Win32 calls: what tests and the scenario runner use to
// set up the machine the extractor believes it runs on, to inject faults and to read back what
// the program did. The extractor itself never includes this file; it sees only winapi.h.
//
// Machine model
// - Drive letters map to host folders (MapDrive). A Windows path, absolute, drive-relative,
//   rooted or relative to the current directory, with `\` or `/`, is resolved the way
//   GetFullPathNameA does and then mapped. Names are compared case-blind in code page 1252,
//   as on Windows: every file call (and HostPath, PutFile, MakeFolders) finds an existing
//   file or folder under any spelling and uses the one it was created with; a new one keeps
//   the spelling given. GetFullPathNameA and the current directory keep the text as given.
//   The stand-in remembers the names of the folders it looked in; a name made there from
//   outside it (not through PutFile or MakeFolders) within the same clock tick as the
//   stand-in's own last change to that folder is found only under its exact spelling.
//   Characters Windows refuses in names (< > : " | ? * and control characters) make every
//   file call fail with ERROR_INVALID_NAME. UNC paths do not resolve (GetFullPathNameA
//   returns 0); device names such as NUL are ordinary files.
// - Limits as on Windows without long-path support: a file path or a current directory
//   (counted with its final backslash) of 260 characters or more and a folder path of 248 or
//   more fail with ERROR_FILENAME_EXCED_RANGE (Wine is laxer).
// - The current directory starts as C:\ after Reset.
// - DOS attributes: read-only is the host file mode (no owner write bit); hidden, system
//   and archive live in a side table and, best effort, in the xattr `user.DOSATTRIB`
//   ("0x22" style, as Wine keeps them), so a check from outside the process sees them. A
//   file without recorded attributes reports FILE_ATTRIBUTE_ARCHIVE, as a fresh Windows
//   file does (so a file the stand-in creates with archive alone gets no xattr); a file
//   with none reports FILE_ATTRIBUTE_NORMAL. Read-only is enforced by the
//   stand-in itself (we run as root in CI, where the mode alone would not stop a write).
// - Sharing: opens are checked against the share modes of the open handles of the same
//   file, DeleteFileA fails with ERROR_SHARING_VIOLATION on an open file, and the module
//   file (SetModulePath) behaves like a running image: it can be opened for reading with
//   FILE_SHARE_READ, but not for writing, and deleting it gives ERROR_ACCESS_DENIED.
// - CREATE_ALWAYS / TRUNCATE_EXISTING over an existing hidden or system file fail with
//   ERROR_ACCESS_DENIED unless the flags carry those attributes too, as on Windows.
// - SetFileTime sets the host mtime; as on NTFS, later writes through the same handle do
//   not move it again (it is re-applied at CloseHandle).
// - Reads on the running image come from blocks of it read ahead, as nothing can change it
//   while it runs: bytes, positions, errors and fault counts are those of reading each time.
// - Time zone: fixed, UTC+1 without daylight saving. A Wine run matches when started with
//   TZ=CET-1 or similar.
// - OemToCharBuffA: code page 850 to 1252 by default (SetOemCodePage for 437). Characters
//   without a 1252 equivalent take Windows' best fit: box drawing corners and crossings
//   become '+', horizontal lines '-', vertical lines and shading 0xA6, Greek letters their
//   Latin look-alikes (the tables in oem_text.cpp).
// - CloseHandle that is made to fail (FailCall) still closes the descriptor.
//
// Faults: FailCall(kind, k) makes the k-th call of that kind, counted since Reset, fail
// as Windows would report it (FALSE / INVALID_HANDLE_VALUE / 0xFFFFFFFF / 0, with a
// plausible GetLastError). Several k for one kind may be set. ShortWrite(k, n) instead lets
// the k-th WriteFile write only n bytes and still return TRUE, as a full disk does.
//
// Process exit: ExitProcess calls the hook set by SetExitHook; the hook must not return (it
// may _exit or throw). Without a hook it writes `exit N` to the transcript and calls _exit(N)
// after flushing stdout; with a strict script that still has actions it then also writes
// the scenario error for them and exits with 2. A scenario run is one process; a test
// that needs many runs of RunExtractor runs each in RunInChild (a fork), since the
// extractor's state is process-wide and static.
//
// Other details: lstrcmpiA compares case-insensitively in code page 1252 (equality is what
// counts; the order is byte order, not Windows' linguistic one). GetModuleHandleA(nullptr)
// gives a fixed fake handle; CreateDialogParamA accepts it or nullptr as instance.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_win32.h"
#include "lib/scenario/scenario_file.h"

namespace host {

// Everything back to the start state: drives, current directory, module path, handles,
// attribute table, faults and counters, free-space overrides, time zone, code page, desktop,
// script and transcript. Open descriptors are closed.
void Reset();

// ---- files -------------------------------------------------------------------------------

// Maps drive letter `drive` (either case) to the host folder `hostFolder`, which must exist.
void MapDrive(char drive, const std::string& hostFolder);
// The host path for a Windows path (resolved against the current directory); "" when the
// path cannot be resolved or its drive is not mapped.
std::string HostPath(const std::string& windowsPath);
// Sets the current directory without checks (a Windows full path).
void SetCurrentDirectory(const std::string& windowsPath);
std::string CurrentDirectory();
// What GetModuleFileNameA reports, a Windows path. Also the file locked as running image.
void SetModulePath(const std::string& windowsPath);
// A file call given a path of MAX_PATH characters or more fails as on Windows
// (ERROR_FILENAME_EXCED_RANGE). By default it also ends the process loudly (abort), since
// the extractor must never pass one: some Windows versions cut such a name instead of
// refusing it. Tests of the stand-in itself may turn the abort off; Reset turns it on.
void SetLongPathsAbort(bool abort);
// Number of file handles from CreateFileA (and OpenDiscardingFile) not yet closed.
int OpenHandleCount();
// A write handle with no file behind it, for decoding only to check: WriteFile takes every
// byte (after the write faults a test set), SetFileTime and CloseHandle succeed; reading,
// seeking and the size fail.
HANDLE OpenDiscardingFile();
// GlobalAlloc blocks not yet freed, and GlobalFree calls with a block we never handed out.
int OutstandingGlobalBlocks();
int BadGlobalFrees();

// GetDiskFreeSpaceA reports these figures for every drive from now on...
void SetFreeSpace(uint32_t sectorsPerCluster, uint32_t bytesPerSector, uint32_t freeClusters,
                  uint32_t totalClusters);
// ...or fails on every call (ERROR_NOT_READY). Without either: the host file system's
// figures (statvfs), bytes per sector 512, counts clamped to 32 bits.
void FailFreeSpace();

// 850 (default) or 437.
void SetOemCodePage(int codePage);

// ---- faults ------------------------------------------------------------------------------

// The kinds of call that count and can fail: the scenario grammar's list, with its names.
using Call = scn::FaultCall;
// Makes the k-th call (1-based, counted since Reset) of this kind fail.
void FailCall(Call kind, int k);
// Makes the k-th WriteFile write only `bytes` bytes (at most what was asked) and return TRUE.
void ShortWrite(int k, uint32_t bytes);
// Calls of this kind since Reset, failed ones included.
int CallCount(Call kind);

// Setup without going through the counted Win32 calls: a file with this content (parents
// created) and DOS attributes (ARCHIVE when none are given), and a folder with its parents.
// False when the path does not map.
bool PutFile(const std::string& windowsPath, const std::string& content,
             uint32_t attributes = FILE_ATTRIBUTE_ARCHIVE);
bool MakeFolders(const std::string& windowsPath);

// ---- process -----------------------------------------------------------------------------

// Called by ExitProcess with the exit code; must not return.
void SetExitHook(std::function<void(unsigned)> hook);

// GetTickCount: a clock that the work moves, not the time, so that no run depends on how fast
// the machine is: one millisecond per WriteFile call, whatever its size, and nothing else.
// It starts a minute before the 32-bit count wraps (as it does on Windows after 49.7 days),
// so code that compares ticks meets the wrap early. A test may put its own clock in place
// (nullptr restores the one moved by the writes).
void SetTickSource(std::function<DWORD()> source);

// Runs `body` (typically setup, then RunExtractor) in a forked child process and collects
// the transcript lines it writes. `status` is the child's exit status: the ExitProcess code
// (the transcript then ends in `exit N`), 2 after a scenario error, 0 when `body` returned,
// or -SIGNAL when it crashed. The parent's stand-in state is untouched. Make assertions in
// the parent: a failed EXPECT in the child is not reported.
struct ChildRun {
  int status;
  std::vector<std::string> transcript;
};
ChildRun RunInChild(const std::function<void()>& body);

// ---- transcript --------------------------------------------------------------------------

// Every transcript line so far (UTF-8, formatted as in docs/scenarios.md).
std::vector<std::string>& Transcript();
// Also write each line to this stream as it happens (stdout for sfxrun); nullptr: don't.
void EchoTranscript(std::FILE* stream);
// Appends one line.
void Record(const std::string& line);
// A cp1252 text as a transcript string: UTF-8, in double quotes, line feed shown as `|`.
std::string Quote(const char* cp1252);
// cp1252 to UTF-8 and back (the back way maps what 1252 lacks to '?').
std::string Cp1252ToUtf8(const std::string& text);
std::string Utf8ToCp1252(const std::string& text);

// ---- desktop -----------------------------------------------------------------------------
//
// Dialogs exist for templates 102 (destination) and 103 (progress) with the controls of
// resources/stub.rc. A dialog's window is 396 x 179 pixels (260 x 95 dialog units of MS Sans
// Serif 8 with frame and caption) at 0,0 until moved; the screen is 1024 x 768.
// CreateDialogParamA sends WM_INITDIALOG before it returns, then writes `dialog destination
// edit="..."` or `dialog progress` to the transcript. Creating template 103 before
// InitCommonControls still works here; ProgressCreatedBeforeClass() tells a test it happened.
// One message queue: PostQuitMessage sets the quit flag, which GetMessageA delivers once no
// posted message is left (as on Windows). Message filters of GetMessageA/PeekMessageA are
// ignored. IsDialogMessageA takes every message for the dialog and its controls: Escape
// becomes WM_COMMAND IDCANCEL, Enter WM_COMMAND of the default button, a posted BM_CLICK
// on a button WM_COMMAND with its id; everything else is dispatched. DispatchMessageA does
// the same except for keys. User clicks are posted BM_CLICK messages to the button, keys
// WM_KEYDOWN to the focused control, so a loop without IsDialogMessageA sees no Escape.
// The edit control honours EM_LIMITTEXT only for what the user types (`dest set`);
// WM_SETTEXT ignores it as on Windows. MessageBoxA with an owner that is not a live window
// fails (returns 0) and shows nothing, as on Windows.

HWND DestinationDialog();  // the latest dialog made from template 102, or nullptr
HWND ProgressDialog();     // the latest from template 103, or nullptr
bool WindowAlive(HWND window);
int TemplateOf(HWND window);  // 102, 103, or 0 for no dialog
RECT WindowRectOf(HWND window);
int MoveCount(HWND window);
bool LastMoveRepainted(HWND window);
std::string ControlText(HWND dialog, int id);  // code page 1252
// The bar of the latest progress dialog: its position and every PBM_SETPOS seen
// (after clamping to the range, as the control does).
int ProgressPosition();
const std::vector<int>& ProgressHistory();
// Every text given to control 1006 of a progress dialog, in order.
const std::vector<std::string>& EntryLabelHistory();
bool ProgressCreatedBeforeClass();  // template 103 was made before that

struct BoxRecord {
  HWND owner;
  int ownerTemplate;  // 102, 103 or 0
  std::string title;  // code page 1252; a null caption is recorded as "Fehler"
  std::string text;
  unsigned type;
  int answer;
};
const std::vector<BoxRecord>& MessageBoxes();

struct ShellRecord {
  HWND owner;
  bool verbNull, fileNull, parametersNull, directoryNull;
  std::string verb, file, parameters, directory;
  int show;
};
const std::vector<ShellRecord>& ShellExecutes();

// Item lists from SHBrowseForFolderA not yet freed through the shell allocator, and
// references to the allocator from SHGetMalloc not yet released.
int OutstandingItemLists();
int ShellAllocatorReferences();

// ---- the scripted user -------------------------------------------------------------------

struct Action {
  enum class Kind {
    DestSet,         // text: replaces the edit field's text as typed (limit honoured)
    DestExtract,     // clicks 1002
    DestCancel,      // clicks 1003
    DestEscape,      // presses Escape
    DestBrowse,      // clicks 1004
    BrowsePick,      // text: the folder picked in the folder browser (must exist)
    BrowseCancel,
    Box,             // answer: IDOK, IDYES, IDNO or IDCANCEL
    ProgressCancel,  // clicks 1003 of the progress dialog at the first PeekMessageA while it
                     // lives once WriteFile has written `after` bytes in all since Reset
    ProgressEscape,  // presses Escape in the progress dialog, as ProgressCancel counts
  };
  Kind kind;
  std::string text;  // code page 1252
  int answer = 0;
  int after = 0;
  int line = 0;  // scenario line, 0 when scripted from code
};
Action DestSet(const std::string& cp1252);
Action DestExtract();
Action DestCancel();
Action DestEscape();
Action DestBrowse();
Action BrowsePick(const std::string& cp1252);
Action BrowseCancel();
Action BoxAnswer(int answer);
Action ProgressCancel(int after = 0);
Action ProgressEscape(int after = 0);
// The action as its scenario line writes it ("box yes", in the grammar's words), for messages.
std::string Describe(const Action& action);

// Appends actions to the script. They are played in order where the program waits:
// GetMessageA on an empty queue while a destination dialog lives -> the next `dest` action;
// MessageBoxA -> `box`; SHBrowseForFolderA -> `browse`; PeekMessageA while a progress
// dialog lives -> `progress cancel` once its bytes are written (otherwise nothing happens).
void Script(const std::vector<Action>& actions);
std::vector<Action> PendingActions();
// Strict (the scenario runner): a wait that the next action does not answer, or a wait
// with no actions left, is a scenario error. Not strict (the default after Reset, for unit
// tests): with no actions left a message box gets its negative answer (OK for MB_OK,
// Cancel for MB_OKCANCEL, No otherwise), the folder browser is cancelled and the
// destination dialog gets `dest cancel`. A mismatching next action is an error in both.
void SetStrictScript(bool strict);
// Called with the message on a scenario error; must not return. Default: writes
// `error: MESSAGE` to the transcript and calls _exit(2) after flushing stdout.
void SetScenarioErrorHook(std::function<void(const std::string&)> hook);
[[noreturn]] void ScenarioError(const std::string& message);

}  // namespace host
