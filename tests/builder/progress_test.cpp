// The progress bar's line: percentage, bar, bytes, rate and time left within the width.
#include "builder/progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

TEST(Progress, LineShowsBytesRateAndTimeLeft) {
  std::string line = Progress::Line(50000000, 200000000, 10.0, 80);
  EXPECT_EQ(line.size(), 79u);
  EXPECT_EQ(line.substr(0, 6), " 25% [");
  EXPECT_NE(line.find("]  50.0 of 200.0 MB  5.0 MB/s  0:30 left"), std::string::npos) << line;
  EXPECT_EQ(std::count(line.begin(), line.end(), '#'), 8);  // a quarter of the bar's 33 places
}

TEST(Progress, NarrowTerminalsLoseTheBarFirst) {
  std::string line = Progress::Line(1, 3, 1.0, 40);
  EXPECT_EQ(line.find('['), std::string::npos) << line;
  EXPECT_EQ(line.substr(0, 5), " 33% ");
}

TEST(Progress, HoursAndTheEnd) {
  EXPECT_NE(Progress::Line(1000000, 9000000000, 5.0, 100).find("2:29:55 left"), std::string::npos);
  std::string done = Progress::Line(7, 7, 2.0, 80);
  EXPECT_EQ(done.substr(0, 5), "100% ");
  EXPECT_EQ(done.find("left"), std::string::npos);
}

TEST(Progress, SteadyLineKeepsTheBarInPlaceFromStartToEnd) {
  // Before any rate, then slow, fast, near the end with hours left, and done.
  struct Moment {
    uint64_t done;
    double seconds;
  };
  std::vector<std::string> lines;
  for (Moment m : {Moment{0, 0.0}, Moment{1000000, 1.0}, Moment{50000000, 10.0}, Moment{122000000, 0.5},
                   Moment{10000000, 3000.0}, Moment{122000000, 9.0}}) {
    lines.push_back(Progress::Line(m.done, 122000000, m.seconds, 80, true));
  }
  for (const std::string& line : lines) {
    EXPECT_EQ(line.size(), lines[0].size()) << line;
    EXPECT_EQ(line.find('['), lines[0].find('[')) << line;
    EXPECT_EQ(line.find(']'), lines[0].find(']')) << line;
    EXPECT_EQ(line.find(" of 122.0 MB"), lines[0].find(" of 122.0 MB")) << line;
  }
  EXPECT_NE(lines[2].find("]   50.0 of 122.0 MB     5.0 MB/s     0:14 left"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[5].substr(0, 5), "100% ");
}

// A clock the test moves by hand.
struct FakeClock {
  Progress::Clock::time_point now{};
  std::function<Progress::Clock::time_point()> Reader() {
    return [this] { return now; };
  }
  void Advance(double seconds) { now += std::chrono::duration_cast<Progress::Clock::duration>(std::chrono::duration<double>(seconds)); }
};

TEST(Progress, CountsAFileInsideItsCompressionByTheMeasuredRate) {
  FakeClock clock;
  Progress progress(200000000, false, clock.Reader());
  EXPECT_FALSE(progress.HasRate());
  progress.Begin(0, 100000000);
  clock.Advance(5);
  EXPECT_EQ(progress.DoneAt(clock.now), 0u);  // no rate yet: nothing guessed
  progress.NoteRate(1000000, 0.1);  // 10 MB/s, from a sample: 10 s expected for the file
  EXPECT_TRUE(progress.HasRate());
  EXPECT_EQ(progress.DoneAt(clock.now), 50000000u);  // linear up to half the expected time
  clock.Advance(5);
  EXPECT_EQ(progress.DoneAt(clock.now), 75000000u);  // then slowing: 3/4 at the expected time
  clock.Advance(10);
  EXPECT_EQ(progress.DoneAt(clock.now), 87500000u);  // 7/8 at twice it
  progress.End(0);
  EXPECT_EQ(progress.DoneAt(clock.now), 100000000u);
}

// One 400 MB file and 2,000 small ones, where the small files' rate says nothing of the
// large one's and the large one takes three times what its sample promised: the bar must
// keep moving every second until the file ends, never reach it before, and the small files
// must not lend the large one their rate.
TEST(Progress, ABarThatIsWrongAboutALargeFileKeepsMovingAndNeverRunsAhead) {
  constexpr uint64_t Small = 2000, SmallBytes = 1000, Large = 400000000;
  FakeClock clock;
  Progress progress(Large + Small * SmallBytes, false, clock.Reader());
  // Small files: a thousand bytes in a tenth of a millisecond each, 10 MB/s, mostly opening.
  for (uint64_t i = 0; i < Small; i++) {
    progress.Begin(i, SmallBytes);
    clock.Advance(0.0001);
    progress.End(i);
  }
  EXPECT_FALSE(progress.HasRate());  // small files do not count as a rate for large ones
  progress.NoteRate(1000000, 0.005);  // the large file's head: 200 MB/s, 2 s for the file
  progress.Begin(Small, Large);
  uint64_t before = progress.DoneAt(clock.now);
  EXPECT_EQ(before, Small * SmallBytes);
  for (int tenth = 1; tenth <= 60; tenth++) {  // the file takes 6 s
    clock.Advance(0.1);
    uint64_t done = progress.DoneAt(clock.now);
    EXPECT_GT(done, before) << "stalled at " << tenth / 10.0 << " s";
    EXPECT_LT(done, Large + Small * SmallBytes) << "reached the end at " << tenth / 10.0 << " s";
    // Never more than the sample's promise, however long it takes.
    EXPECT_LE(done - Small * SmallBytes, (uint64_t)(tenth / 10.0 * 200000000)) << tenth;
    before = done;
  }
  progress.End(Small);
  EXPECT_EQ(progress.DoneAt(clock.now), Large + Small * SmallBytes);
}

TEST(Progress, WithoutALargeFileMeasuredTheSmallFilesRateServes) {
  FakeClock clock;
  Progress progress(10000000, false, clock.Reader());
  progress.Begin(0, 1000);
  clock.Advance(0.001);  // 1 MB/s
  progress.End(0);
  progress.Begin(1, 4000000);  // 4 s expected
  clock.Advance(1);
  EXPECT_EQ(progress.DoneAt(clock.now), 1000u + 1000000u);
  clock.Advance(1);
  progress.End(1);  // a large file ended: its 2 MB/s now rules
  EXPECT_TRUE(progress.HasRate());
  progress.Begin(2, 4000000);
  clock.Advance(1);
  EXPECT_EQ(progress.DoneAt(clock.now), 4001000u + 2000000u);
}

TEST(Progress, ANarrowTerminalGetsAPlainLineThatFits) {
  constexpr uint64_t Total = 402000000;
  EXPECT_TRUE(Progress::LineFits(Total, 80));
  EXPECT_FALSE(Progress::LineFits(Total, 40));
  for (int width : {60, 80, 132}) {
    if (!Progress::LineFits(Total, width)) continue;
    for (uint64_t done : {0ull, 1000ull, 201000000ull, 401999999ull, 402000000ull}) {
      EXPECT_LT(Progress::Line(done, Total, 3.5, width, true).size(), (size_t)width) << width << " " << done;
    }
  }
  std::string plain = Progress::PlainLine(201000000, Total, 10);
  EXPECT_EQ(plain, " 50%  201.0 of 402.0 MB  0:10 left");
  EXPECT_LT(plain.size(), 40u);
}

}  // namespace
