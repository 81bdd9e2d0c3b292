// File times as the archive stores them: DOS date and time, two-second steps, 1980 to 2107.
#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace dostime {

struct DosTime {
  uint16_t date = 0x0021;  // 1980-01-01
  uint16_t time = 0;
};

// How times are turned into DOS times for one build. Without SOURCE_DATE_EPOCH: the build
// machine's local time. With it: no time later than the epoch, and all of them in UTC, so
// that the output does not depend on the machine's time zone either.
struct Clock {
  std::optional<int64_t> epoch;
};

// Reads SOURCE_DATE_EPOCH; throws Failure when it is set but not a count of seconds.
Clock ClockFromEnvironment();

DosTime FromUnix(int64_t seconds, const Clock& clock);
// The calendar fields of a moment in UTC or in this machine's local time, as the system
// gives them (dos_time_posix.cpp, dos_time_windows.cpp); false when it cannot.
bool CalendarOf(int64_t seconds, bool utc, struct tm& parts);
// A DOS time as it would be written again under `clock` (clamped to the epoch).
DosTime Clamp(DosTime dos, const Clock& clock);

// "2024-03-07 14:05:22" (the seconds even); fields shown as stored even when out of range.
std::string Format(DosTime dos);

}  // namespace dostime
