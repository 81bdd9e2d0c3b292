// Calendar fields from Windows: local time with the daylight-saving rule of that date, as
// Explorer shows a file's time (the C runtime's localtime would follow TZ, which Windows
// users do not set, or take today's rule for every date).
#include <ctime>

#include "builder/dos_time.h"
#include "builder/wide_windows.h"

namespace dostime {

bool CalendarOf(int64_t seconds, bool utc, struct tm& parts) {
  if (seconds < -11644473600LL) return false;  // before 1601, where FILETIME begins
  uint64_t ticks = (uint64_t)(seconds + 11644473600LL) * 10000000u;
  FILETIME file{(DWORD)ticks, (DWORD)(ticks >> 32)};
  SYSTEMTIME universal, shown;
  if (!FileTimeToSystemTime(&file, &universal)) return false;
  shown = universal;
  if (!utc && !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &shown)) return false;
  parts = {};
  parts.tm_year = shown.wYear - 1900;
  parts.tm_mon = shown.wMonth - 1;
  parts.tm_mday = shown.wDay;
  parts.tm_hour = shown.wHour;
  parts.tm_min = shown.wMinute;
  parts.tm_sec = shown.wSecond;
  return true;
}

}  // namespace dostime
