// The bar's permille never overflows and never passes 1000, and the bar is repainted
// seldom enough while an entry is written, yet shows each entry's end and the full bar.
#include <gtest/gtest.h>

#include "extract/scan/state.h"
#include "standin/host.h"
#include "ui/progress.h"
#include "ui/resource_ids.h"

TEST(Progress, PermilleOfTheTotal) {
  struct {
    int done, total, position;
  } cases[] = {
      {0, 0, 0},           {500, 0, 0},
      {500, 1000, 500},    {999999, 1000000, 999},
      {1000000, 1000000, 1000}, {2500000, 10000000, 250},
      {1000000, 1000999, 1000}, {999999, 1000999, 999},
      {1001, 1000, 1000},  {2147483647, 2147483647, 1000},
      {2000000000, 2147483647, 931},
      // Past 2 GiB the counts wrap; the bar still moves from 0 to 1000.
      {(int)3000000000u, (int)4000000000u, 750},
      {1000, (int)4000000000u, 0},
      {(int)4000000000u, (int)4000000000u, 1000},
  };
  for (auto& c : cases) {
    EXPECT_EQ(ProgressPosition(c.done, c.total), c.position) << c.done << " of " << c.total;
  }
}

namespace {

DWORD clockNow;

// The real progress dialog, the counts of one entry being written and a clock that moves
// only when the test says.
class ProgressBar : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Reset();
    state = {};
    clockNow = 0xFFFFFF00u;  // the 32-bit tick count wraps during the test
    host::SetTickSource([] { return clockNow; });
    InitCommonControls();
    state.mainWindow = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr, ProgressDialogProc, 0);
    state.totalBytes = 1000000;
    UpdateProgress();  // the empty bar, shown whatever the clock says
  }
  void TearDown() override { host::Reset(); }
  void Flush(int doneBytes, DWORD elapsed) {
    clockNow += elapsed;
    state.doneBytes = doneBytes;
    UpdateProgress();
    PumpMessages();
  }
};

}  // namespace

TEST_F(ProgressBar, WhileWritingTheBarFollowsOncePerIntervalAndEndsFull) {
  state.writingEntry = 1;
  Flush(100000, ProgressInterval);      // shown: the interval has passed
  Flush(200000, ProgressInterval - 1);  // held back
  Flush(300000, 1);                     // shown: a full interval since 100000
  Flush(400000, 0);                     // held back
  Flush(1000000, 0);                    // the full bar is always shown
  EXPECT_EQ(host::ProgressHistory(), (std::vector<int>{0, 100, 300, 1000}));
}

TEST_F(ProgressBar, WhatWasHeldBackShowsOnceTheIntervalHasPassed) {
  state.writingEntry = 1;
  Flush(100000, 1);
  Flush(150000, 1);
  EXPECT_EQ(host::ProgressHistory(), (std::vector<int>{0}));
  // Between entries too: small entries follow each other faster than a repaint.
  state.writingEntry = 0;
  state.doneBytes = 250000;
  UpdateProgress();
  ShowEntryLabel("D:\\Ziel\\b.txt");
  PumpMessages();
  EXPECT_EQ(host::ProgressHistory(), (std::vector<int>{0}));
  clockNow += ProgressInterval;
  PumpMessages();
  PumpMessages();
  EXPECT_EQ(host::ProgressHistory(), (std::vector<int>{0, 250}));
  EXPECT_EQ(host::EntryLabelHistory(), (std::vector<std::string>{"D:\\Ziel\\b.txt"}));
}

// Before a question or a message, and at the end of the walk, the dialog shows the entry
// it is about and the bar as far as it got, whatever the clock says.
TEST_F(ProgressBar, ShowProgressNowBringsLabelAndBarUpToDate) {
  ShowEntryLabel("D:\\Ziel\\a.txt");
  ShowEntryLabel("D:\\Ziel\\b.txt");
  state.doneBytes = 500000;
  UpdateProgress();
  EXPECT_TRUE(host::EntryLabelHistory().empty());
  ShowProgressNow();
  ShowProgressNow();
  EXPECT_EQ(host::EntryLabelHistory(), (std::vector<std::string>{"D:\\Ziel\\b.txt"}));
  EXPECT_EQ(host::ProgressHistory(), (std::vector<int>{0, 500}));
  // A path too long to be held back (it will fail) is shown at once.
  std::string huge = "D:\\Ziel\\" + std::string(MAX_PATH, 'n');
  ShowEntryLabel(huge.c_str());
  EXPECT_EQ(host::EntryLabelHistory().back(), huge);
}
