// Calendar fields from the C library, which reads the time zone from TZ or the system.
#include <ctime>

#include "builder/dos_time.h"

namespace dostime {

bool CalendarOf(int64_t seconds, bool utc, struct tm& parts) {
  time_t t = (time_t)seconds;
  return utc ? gmtime_r(&t, &parts) != nullptr : localtime_r(&t, &parts) != nullptr;
}

}  // namespace dostime
