// Dialogs, message loop, message boxes and the shell as the scripted user drives them.
#include <stdexcept>
#include <string>

#include "tests/platform/machine.h"

namespace {

// Thrown by the scenario error hook, so that a script error surfaces in the test as an exception
// EXPECT_THROW can name.
struct Played : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Records the commands a dialog got, and ends the loop on any of them.
std::vector<int> commands;

// Dialog procedure of the destination dialog. The preset text has 13 characters although the limit
// is 5, which shows that the limit binds typing and not WM_SETTEXT.
INT_PTR CALLBACK Recorder(HWND window, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    SendDlgItemMessageA(window, 1001, EM_LIMITTEXT, 5, 0);
    SendDlgItemMessageA(window, 1001, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("C:\\Temp\\paket"));
    return 1;
  }
  // A high word of 0 is a button click or a key turned into a command; notifications of the edit
  // field carry a nonzero code there and must not end the loop.
  if (message == WM_COMMAND && HIWORD(wParam) == 0) {
    commands.push_back(LOWORD(wParam));
    PostQuitMessage(0);
    return 1;
  }
  return 0;
}

class Desktop : public Machine {
 protected:
  void SetUp() override {
    Machine::SetUp();
    // The vector is shared by the whole namespace and would otherwise carry commands from one test
    // into the next.
    commands.clear();
    host::SetScenarioErrorHook([](const std::string& message) { throw Played(message); });
  }
  // Runs a destination dialog's loop until its first quit message.
  HWND Loop() {
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(102), nullptr,
                                     Recorder, 0);
    MSG msg;
    // GetMessageA gives 0 for WM_QUIT and -1 for an error, so the comparison with 0 ends the loop
    // on both. The dialog is still alive afterwards: the caller reads its controls and must
    // destroy it.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      if (!IsDialogMessageA(dialog, &msg)) DispatchMessageA(&msg);
    }
    return dialog;
  }
};

// Plays each way of leaving the dialog. Escape has no button here: IsDialogMessageA in Loop turns
// the key into IDCANCEL.
TEST_F(Desktop, UserActionsBecomeTheDialogsCommands) {
  struct Case {
    host::Action action;
    int command;
    const char* line;
  } cases[] = {
      {host::DestExtract(), 1002, "user extract"},
      {host::DestCancel(), 1003, "user cancel"},
      {host::DestEscape(), IDCANCEL, "user escape"},
  };
  for (const Case& c : cases) {
    host::Transcript().clear();
    commands.clear();
    host::Script({host::DestSet("D:\\Outside"), c.action});
    HWND dialog = Loop();
    EXPECT_EQ(commands, std::vector<int>{c.command}) << c.line;
    // Typing honours the limit the dialog set; WM_SETTEXT did not.
    EXPECT_EQ(host::ControlText(dialog, 1001), "D:\\Ou");
    // The transcript holds the preset text from when the dialog opened, and the typed text in
    // full, although the field kept only its first 5 characters.
    EXPECT_EQ(host::Transcript(), (std::vector<std::string>{"dialog destination edit=\"C:\\Temp\\paket\"",
                                                            "user set \"D:\\Outside\"", c.line}));
    // Loop leaves the dialog open, and the next round creates a new one.
    DestroyWindow(dialog);
  }
}

TEST_F(Desktop, EscapeNeedsIsDialogMessage) {
  host::Script({host::DestEscape()});
  HWND dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(102), nullptr, Recorder, 0);
  MSG msg;
  EXPECT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  DispatchMessageA(&msg);  // no dialog navigation: the key goes nowhere
  EXPECT_TRUE(commands.empty());
  host::SetStrictScript(true);
  // The first GetMessageA used up the only action, so in strict mode a second wait with nothing
  // left to play is a scenario error.
  EXPECT_THROW(GetMessageA(&msg, nullptr, 0, 0), Played);
  DestroyWindow(dialog);
}

TEST_F(Desktop, DialogsAreCentredByTheirOwnCode) {
  HWND dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(102), nullptr, Recorder, 0);
  RECT r;
  ASSERT_TRUE(GetWindowRect(dialog, &r));
  int w = r.right - r.left, h = r.bottom - r.top;
  EXPECT_EQ(r.left, 0);
  // The window starts at left 0 and is moved by the caller's own arithmetic: a width of 300 would
  // give (1024 - 300) / 2 = 362. The final FALSE asks for no repaint, which LastMoveRepainted
  // reads back.
  EXPECT_TRUE(MoveWindow(dialog, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                         (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h, FALSE));
  EXPECT_EQ(host::WindowRectOf(dialog).left, (1024 - w) / 2);
  EXPECT_FALSE(host::LastMoveRepainted(dialog));
  EXPECT_TRUE(DestroyWindow(dialog));
  // The handle names no window any more, so both the query and a second destroy must fail.
  EXPECT_FALSE(GetWindowRect(dialog, &r));
  EXPECT_FALSE(DestroyWindow(dialog));
}

TEST_F(Desktop, MessageBoxesAreAnsweredAndTranscribed) {
  // One answer for three boxes: the first takes it, the other two find the script empty, which is
  // no error outside strict mode.
  host::Script({host::BoxAnswer(IDYES)});
  EXPECT_EQ(MessageBoxA(nullptr, "Soll die Datei\nD:\\\xDC.txt\nersetzt werden?", "Warnung",
                        MB_YESNOCANCEL | MB_ICONQUESTION),
            IDYES);
  // Unscripted boxes take their negative answer instead of blocking.
  EXPECT_EQ(MessageBoxA(nullptr, "Der Pfad ist nicht korrekt.", "Fehler", MB_OK | MB_ICONERROR), IDOK);
  // Without a Cancel button the negative answer is No.
  EXPECT_EQ(MessageBoxA(nullptr, "?", "Warnung", MB_YESNO | MB_ICONQUESTION), IDNO);
  // Line breaks appear as a bar, and the code page 1252 byte DC as the two UTF-8 bytes C3 9C, so
  // each box stays one readable line.
  EXPECT_EQ(host::Transcript(),
            (std::vector<std::string>{
                "box Warnung \"Soll die Datei|D:\\\xC3\x9C.txt|ersetzt werden?\" yesnocancel question -> yes",
                "box Fehler \"Der Pfad ist nicht korrekt.\" ok error -> ok",
                "box Warnung \"?\" yesno question -> no"}));
  host::Script({host::BoxAnswer(IDYES)});
  EXPECT_THROW(MessageBoxA(nullptr, "x", "Fehler", MB_OK), Played);  // no Yes on that box
  host::Script({host::DestExtract()});
  // The next action belongs to the destination dialog, not to a box. It is neither skipped nor
  // kept for later: the mismatch itself is the error.
  EXPECT_THROW(MessageBoxA(nullptr, "x", "Fehler", MB_OK), Played);
}

TEST_F(Desktop, BoxOwnedByADeadWindowIsNotShown) {
  HWND dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(102), nullptr, Recorder, 0);
  DestroyWindow(dialog);
  // 0 is MessageBoxA's failure value and no button's number, so a caller comparing with IDYES or
  // IDOK takes it for neither.
  EXPECT_EQ(MessageBoxA(dialog, "x", "Fehler", MB_OK), 0);
  EXPECT_TRUE(host::MessageBoxes().empty());
}

// Dialog procedure of the progress dialog. Unlike Recorder it posts no quit message, because the
// test's own loop stops as soon as commands is filled.
INT_PTR CALLBACK Progress(HWND window, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    // The low word is the minimum and the high word the maximum, so positions run from 0 to 1000.
    SendDlgItemMessageA(window, 1005, PBM_SETRANGE, 0, MAKELPARAM(0, 1000));
    return 1;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == 1003) commands.push_back(1003);
  return message == WM_COMMAND;
}

// The click comes at the first look into the queue once the bytes are written, however
// often the queue was looked at before: a pump that looks less often sees it later, not at
// another place in the output.
TEST_F(Desktop, ProgressCancelComesOnceItsBytesAreWritten) {
  InitCommonControls();
  HWND dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(103), nullptr, Progress, 0);
  EXPECT_FALSE(host::ProgressCreatedBeforeClass());
  HANDLE file = CreateFileA("D:\\out.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Each round writes 1,000 bytes, so the threshold of 2,500 is first passed in round three, at
  // 3,000.
  host::Script({host::ProgressCancel(2500)});
  static const char block[1000] = {};
  int pumps = 0;
  // The bound of 10 ends the test with a failure instead of an endless loop if the click never
  // comes.
  while (commands.empty() && pumps < 10) {
    pumps++;
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, block, sizeof block, &written, nullptr));
    // Positions sent are 400, 800 and 1200; the last is cut to the range's maximum, hence 1000 in
    // the history.
    SendDlgItemMessageA(dialog, 1005, PBM_SETPOS, pumps * 400, 0);
    MSG msg;
    // Looked at twice a round: the count of looks does not matter.
    for (int look = 0; look < 2; look++) {
      // PM_NOREMOVE leaves the message in the queue, so the GetMessageA that follows has one to
      // fetch and does not wait.
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        GetMessageA(&msg, nullptr, 0, 0);
        if (!IsDialogMessageA(dialog, &msg)) DispatchMessageA(&msg);
      }
    }
  }
  CloseHandle(file);
  EXPECT_EQ(pumps, 3);
  EXPECT_EQ(host::ProgressHistory(), (std::vector<int>{400, 800, 1000}));
  EXPECT_EQ(host::Transcript(), (std::vector<std::string>{"dialog progress", "user progress-cancel"}));
}

// The stand-in's clock is moved by the writes alone, so runs do not depend on the machine.
TEST_F(Desktop, TheClockMovesWithTheWrites) {
  HANDLE file = CreateFileA("D:\\out.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD start = GetTickCount();
  // Reading the clock must not move it.
  EXPECT_EQ(GetTickCount(), start);
  DWORD written = 0;
  for (int i = 0; i < 3; i++) ASSERT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
  // Three writes, three ticks. The unsigned difference holds even if the counter wraps between the
  // two readings.
  EXPECT_EQ(GetTickCount() - start, 3u);
  CloseHandle(file);
}

TEST_F(Desktop, FolderBrowserHandsBackAPathAndItsItemList) {
  std::filesystem::create_directory(root + "/d/Data");
  // The pick is given with a small drive letter and a final backslash; the path comes back as
  // D:\Data. The folder is created first so that the pick names something real.
  host::Script({host::BrowsePick("d:\\Data\\"), host::BrowseCancel()});
  char name[MAX_PATH];
  BROWSEINFOA info{};
  // Receives only the folder's display name; the full path has to be asked for with
  // SHGetPathFromIDListA.
  info.pszDisplayName = name;
  info.lpszTitle = "Zielverzeichnis:";
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST list = SHBrowseForFolderA(&info);
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(name, "Data");
  char path[MAX_PATH];
  EXPECT_TRUE(SHGetPathFromIDListA(list, path));
  EXPECT_STREQ(path, "D:\\Data");
  IMalloc* allocator;
  ASSERT_EQ(SHGetMalloc(&allocator), S_OK);
  EXPECT_EQ(host::OutstandingItemLists(), 1);
  // The caller owns the item list and must give it back through the shell's allocator, and only
  // then release the allocator. Both counters are checked, so a missing Free or Release fails the
  // test.
  allocator->Free(list);
  allocator->Release();
  EXPECT_EQ(host::OutstandingItemLists(), 0);
  EXPECT_EQ(host::ShellAllocatorReferences(), 0);
  // The second scripted action: a cancelled browser yields no list, so there is nothing to free.
  EXPECT_EQ(SHBrowseForFolderA(&info), nullptr);
  EXPECT_EQ(host::Transcript(), (std::vector<std::string>{"browse -> \"D:\\Data\"", "browse -> cancel"}));
}

TEST_F(Desktop, ShellStartIsRecordedWithItsNullArguments) {
  ShellExecuteA(nullptr, "open", "D:\\Out\\SETUP.EXE", nullptr, "D:\\Out", SW_SHOWNORMAL);
  ASSERT_EQ(host::ShellExecutes().size(), 1u);
  // A null parameter string is recorded as null, apart from an empty one; the transcript line
  // leaves it out.
  EXPECT_TRUE(host::ShellExecutes()[0].parametersNull);
  EXPECT_EQ(host::Transcript().back(), "shell open \"D:\\Out\\SETUP.EXE\" dir \"D:\\Out\"");
}

}  // namespace

namespace {

// The runs happen in a child because ExitProcess ends the process that calls it. The status is the
// program's exit code, or 2 after a scenario error.
TEST(ChildRun, EndsThroughExitProcessOrAScenarioError) {
  host::Reset();
  host::ChildRun run = host::RunInChild([] {
    host::SetStrictScript(true);
    host::Script({host::BoxAnswer(IDOK)});
    MessageBoxA(nullptr, "a", "Fehler", MB_OK);
    MessageBoxA(nullptr, "b", "Fehler", MB_OK);
    ExitProcess(3);
  });
  // One answer for two boxes: the second stops the strict run, so ExitProcess(3) is not reached.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.transcript, (std::vector<std::string>{
                                "box Fehler \"a\" ok none -> ok",
                                "error: a message box \"b\" waits for an answer, but no actions are left"}));
  EXPECT_EQ(host::RunInChild([] { ExitProcess(3); }).status, 3);
  run = host::RunInChild([] {
    host::SetStrictScript(true);
    host::Script({host::BoxAnswer(IDOK)});
    ExitProcess(0);
  });
  // The program asked for exit code 0, but the unused box answer turns the status into 2.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.transcript, (std::vector<std::string>{
                                "exit 0", "error: the program ended with actions left over: `box ok`"}));
  // The child's lines come back in the run's own transcript; the one on this side stays empty.
  EXPECT_TRUE(host::Transcript().empty());
}

}  // namespace
