// Unix seconds to DOS date and time and back, in local time or UTC.
#include "builder/dos_time.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "builder/failure.h"

namespace dostime {

namespace {

// The first and last moments a DOS time can name.
constexpr DosTime Earliest = {0x0021, 0x0000};                    // 1980-01-01 00:00:00
constexpr DosTime Latest = {(127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29};  // 2107-12-31 23:59:58

// Each field sits above the smaller ones (year, month, day; hour, minute, second), so plain
// integers compare in time order.
bool Before(DosTime a, DosTime b) { return a.date != b.date ? a.date < b.date : a.time < b.time; }

}  // namespace

Clock ClockFromEnvironment() {
  Clock clock;
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (!text || !*text) return clock;
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text, &end, 10);
  // Trailing characters leave end short of the terminator, and a value too large sets errno; an
  // empty variable already counted as unset above.
  if (*end != 0 || errno != 0 || value < 0) {
    throw Failure("SOURCE_DATE_EPOCH", std::string("not a number of seconds since 1970: \"") + text + "\"");
  }
  clock.epoch = value;
  return clock;
}

DosTime FromUnix(int64_t seconds, const Clock& clock) {
  if (clock.epoch && seconds > *clock.epoch) seconds = *clock.epoch;
  struct tm parts {};
  // Without calendar fields only the sign is left to choose the nearer end of the range.
  if (!CalendarOf(seconds, clock.epoch.has_value(), parts)) return seconds < 0 ? Earliest : Latest;
  int year = parts.tm_year + 1900;
  if (year < 1980) return Earliest;
  if (year > 2107) return Latest;
  DosTime dos;
  // tm_mon counts from 0. 2024-03-07 gives 44 << 9 | 3 << 5 | 7, which is 0x5867.
  dos.date = (uint16_t)((year - 1980) << 9 | (parts.tm_mon + 1) << 5 | parts.tm_mday);
  // Two-second steps, rounded down: a clamped time never passes the epoch.
  int second = parts.tm_sec > 59 ? 59 : parts.tm_sec;
  dos.time = (uint16_t)(parts.tm_hour << 11 | parts.tm_min << 5 | second / 2);
  return dos;
}

DosTime Clamp(DosTime dos, const Clock& clock) {
  if (!clock.epoch) return dos;
  // The limit goes through the same UTC conversion and rounding as file times, so clamping a time
  // again changes nothing.
  DosTime limit = FromUnix(*clock.epoch, clock);
  return Before(limit, dos) ? limit : dos;
}

std::string Format(DosTime dos) {
  char text[32];
  // The masks keep each field's own bits; seconds are stored halved, so a stored 11 shows as 22.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", (dos.date >> 9) + 1980,
                (dos.date >> 5) & 15, dos.date & 31, dos.time >> 11, (dos.time >> 5) & 63,
                (dos.time & 31) * 2);
  return text;
}

}  // namespace dostime
