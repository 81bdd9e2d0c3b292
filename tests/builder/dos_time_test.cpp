// DOS times: local time without SOURCE_DATE_EPOCH, UTC and clamped with it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "builder/dos_time.h"
#include "builder/failure.h"

namespace {

using dostime::Clock;
using dostime::DosTime;

// Expected values are packed by Date and Time here, apart from the code under test, and compared
// as formatted text so that a failure shows readable times. TimeZone fixes the local zone for each
// conversion case and puts the old one back. Time zone and SOURCE_DATE_EPOCH belong to the whole
// process, so these tests must not run in parallel threads.
constexpr int64_t March7 = 1709820323;  // 2024-03-07 14:05:23 UTC

// Seven bits of year since 1980, four of month, five of day: 2024-03-07 is 44 << 9 | 3 << 5 | 7 =
// 0x5867.
uint16_t Date(int year, int month, int day) { return (uint16_t)((year - 1980) << 9 | month << 5 | day); }
// Seconds are stored halved, so 23 becomes 11 and reads back as 22.
uint16_t Time(int hour, int minute, int second) { return (uint16_t)(hour << 11 | minute << 5 | second / 2); }

class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    const char* old = getenv("TZ");
    // Copied, because setenv may invalidate what getenv returned; had_ tells an unset TZ from an
    // empty one.
    saved_ = old ? old : "";
    had_ = old != nullptr;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (had_) setenv("TZ", saved_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::string saved_;
  bool had_;
};

struct Case {
  const char* title;
  int64_t seconds;
  std::optional<int64_t> epoch;
  DosTime expected;
};

class FromUnix : public testing::TestWithParam<Case> {};

TEST_P(FromUnix, GivesTheDosTime) {
  // POSIX counts offsets west of Greenwich as positive, hence the minus sign.
  TimeZone zone("CET-1");  // UTC+1 all year
  DosTime dos = dostime::FromUnix(GetParam().seconds, Clock{GetParam().epoch});
  EXPECT_EQ(dostime::Format(dos), dostime::Format(GetParam().expected));
}

// 1735689599 is 23:59:59 UTC on day 366 of 2024, and 4500000000 no longer fits into 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, FromUnix,
    testing::Values(Case{"local_time", March7, std::nullopt, {Date(2024, 3, 7), Time(15, 5, 22)}},
                    Case{"utc_under_an_epoch", March7, March7 + 1000, {Date(2024, 3, 7), Time(14, 5, 22)}},
                    Case{"clamped_to_the_epoch", March7 + 86400 * 400, March7, {Date(2024, 3, 7), Time(14, 5, 22)}},
                    Case{"before_1980", 100, std::nullopt, {Date(1980, 1, 1), Time(0, 0, 0)}},
                    Case{"after_2107", 4500000000, std::nullopt, {Date(2107, 12, 31), Time(23, 59, 58)}},
                    Case{"last_day_of_a_leap_year", 1735689599, 1735689599, {Date(2024, 12, 31), Time(23, 59, 58)}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.title); });

TEST(DosTime, ClampKeepsEarlierTimesAndCutsLaterOnes) {
  Clock clock{March7};
  DosTime early{Date(2001, 2, 3), Time(4, 5, 6)}, late{Date(2030, 1, 1), Time(0, 0, 0)};
  EXPECT_EQ(dostime::Format(dostime::Clamp(early, clock)), dostime::Format(early));
  EXPECT_EQ(dostime::Format(dostime::Clamp(late, clock)), "2024-03-07 14:05:22");
  EXPECT_EQ(dostime::Format(dostime::Clamp(late, Clock{})), dostime::Format(late));
}

TEST(DosTime, EpochFromTheEnvironment) {
  setenv("SOURCE_DATE_EPOCH", "1709820323", 1);
  EXPECT_EQ(dostime::ClockFromEnvironment().epoch, March7);
  setenv("SOURCE_DATE_EPOCH", "yesterday", 1);
  EXPECT_THROW(dostime::ClockFromEnvironment(), Failure);
  // Also leaves the variable unset for tests that run later in this process.
  unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_FALSE(dostime::ClockFromEnvironment().epoch);
}

}  // namespace
