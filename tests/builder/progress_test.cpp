// The progress bar's line: percentage, bar, bytes, rate and time left within the width.
#include "builder/progress.h"

#include <gtest/gtest.h>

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

TEST(Progress, CountsAFileInsideItsCompressionByTheMeasuredRate) {
  using Clock = std::chrono::steady_clock;
  Progress progress(200000000, false);
  EXPECT_FALSE(progress.HasRate());
  progress.Begin(0, 100000000);
  EXPECT_EQ(progress.DoneAt(Clock::now() + std::chrono::seconds(5)), 0u);  // no rate yet: nothing guessed
  progress.NoteRate(1000000, 0.1);  // 10 MB/s, from a sample
  Clock::time_point now = Clock::now();
  uint64_t after2s = progress.DoneAt(now + std::chrono::seconds(2));
  EXPECT_GE(after2s, 19990000u);
  EXPECT_LE(after2s, 20500000u);  // the moments between Begin and now
  // Never past the file's end before the compressor has returned.
  EXPECT_EQ(progress.DoneAt(now + std::chrono::seconds(60)), 99000000u);
  progress.End(0);
  EXPECT_EQ(progress.DoneAt(now), 100000000u);
}

}  // namespace
