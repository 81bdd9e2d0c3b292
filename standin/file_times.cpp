// DOS date and time to FILETIME, and local to UTC in the stand-in's fixed time zone.
#include "standin/host_internal.h"

namespace {

// Turns packed DOS dates into counts of 100 ns ticks since 1601 and shifts local ticks to UTC by a
// fixed bias, so results don't depend on the host's time zone. Both calls write their output only
// on success.
constexpr int Bias = -60;  // minutes, UTC = local + bias: UTC+1

constexpr uint64_t TicksPerSecond = 10000000;

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// Days from 1601-01-01 to the given date.
int64_t DaysSince1601(int year, int month, int day) {
  int64_t y = year - 1601;
  // y is the number of whole years before this one, and the quotients count their leap days: for
  // 1980, 379 years hold 94 - 3 + 0 = 91.
  int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
  for (int m = 1; m < month; m++) days += DaysInMonth(year, m);
  return days + day - 1;
}

}  // namespace

BOOL DosDateTimeToFileTime(WORD date, WORD time, LPFILETIME fileTime) {
  host::detail::Called("DosDateTimeToFileTime");
  // For example, 0x5821 holds 44, 1 and 1: 1 January 2024.
  int year = 1980 + (date >> 9);
  int month = (date >> 5) & 15;
  int day = date & 31;
  int hour = time >> 11;
  int minute = (time >> 5) & 63;
  // Stored in steps of two, so the raw values 30 and 31 give 60 and 62 and are refused below.
  int second = (time & 31) * 2;
  // Windows refuses what is no calendar time rather than normalising it.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    host::detail::SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t seconds = static_cast<uint64_t>(DaysSince1601(year, month, day)) * 86400 +
                     static_cast<uint64_t>(hour * 3600 + minute * 60 + second);
  uint64_t ticks = seconds * TicksPerSecond;
  fileTime->dwLowDateTime = static_cast<DWORD>(ticks);
  fileTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME utc) {
  host::detail::Called("LocalFileTimeToFileTime");
  uint64_t ticks = (static_cast<uint64_t>(local->dwHighDateTime) << 32) | local->dwLowDateTime;
  int64_t shift = static_cast<int64_t>(Bias) * 60 * static_cast<int64_t>(TicksPerSecond);
  // The shift is -36,000,000,000 ticks; added as unsigned, it wraps to a subtraction of one hour.
  uint64_t result = ticks + static_cast<uint64_t>(shift);
  // A result on the wrong side of ticks has wrapped, as for a local time within the first hour of
  // 1601.
  if ((shift < 0 && result > ticks) || (shift > 0 && result < ticks)) {
    host::detail::SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  utc->dwLowDateTime = static_cast<DWORD>(result);
  utc->dwHighDateTime = static_cast<DWORD>(result >> 32);
  return TRUE;
}
