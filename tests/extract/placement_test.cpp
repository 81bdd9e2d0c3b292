// Where the dialogs appear: the destination dialog in the middle of the screen, the progress
// dialog over it wherever the user moved it, and on the screen when there is none to centre on.
#include <gtest/gtest.h>

#include "extract/scan/state.h"
#include "standin/host.h"
#include "ui/destination.h"
#include "ui/progress.h"
#include "ui/resource_ids.h"

namespace {

constexpr int ScreenWidth = 1024, ScreenHeight = 768;

struct Centre {
  int x, y;
};

Centre CentreOf(HWND window) {
  RECT r = host::WindowRectOf(window);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class Placement : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Reset();
    state = {};
    InitCommonControls();
  }
  void TearDown() override { host::Reset(); }
};

TEST_F(Placement, DestinationDialogInTheMiddleOfTheScreen) {
  HWND dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_DESTINATION), nullptr, DestinationDialogProc, 0);
  ASSERT_NE(dialog, nullptr);
  RECT r = host::WindowRectOf(dialog);
  EXPECT_EQ(r.left, (ScreenWidth - (r.right - r.left)) / 2);
  EXPECT_EQ(r.top, (ScreenHeight - (r.bottom - r.top)) / 2);
  EXPECT_EQ(host::MoveCount(dialog), 1);
  EXPECT_FALSE(host::LastMoveRepainted(dialog));  // not shown yet
}

TEST_F(Placement, ProgressDialogOverTheDestinationDialog) {
  // Where the destination dialog stands when the user clicks Entpacken: as placed, moved
  // into a corner, moved partly off the screen.
  const POINT places[] = {{-1, -1}, {0, 0}, {900, 700}, {-200, -50}};
  for (POINT at : places) {
    host::Reset();
    state = {};
    InitCommonControls();
    HWND destination =
        CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_DESTINATION), nullptr, DestinationDialogProc, 0);
    RECT r = host::WindowRectOf(destination);
    if (at.x != -1) MoveWindow(destination, at.x, at.y, r.right - r.left, r.bottom - r.top, TRUE);
    state.mainWindow = destination;
    HWND progress = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr, ProgressDialogProc, 0);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(CentreOf(progress).x, CentreOf(destination).x) << at.x;
    EXPECT_EQ(CentreOf(progress).y, CentreOf(destination).y) << at.y;
  }
}

TEST_F(Placement, ProgressDialogWithoutALiveOwnerInTheMiddleOfTheScreen) {
  HWND gone = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_DESTINATION), nullptr, DestinationDialogProc, 0);
  DestroyWindow(gone);
  for (HWND owner : {(HWND) nullptr, gone}) {
    state.mainWindow = owner;
    HWND progress = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr, ProgressDialogProc, 0);
    ASSERT_NE(progress, nullptr);
    RECT r = host::WindowRectOf(progress);
    EXPECT_EQ(r.left, (ScreenWidth - (r.right - r.left)) / 2);
    EXPECT_EQ(r.top, (ScreenHeight - (r.bottom - r.top)) / 2);
    DestroyWindow(progress);
  }
}

}  // namespace
