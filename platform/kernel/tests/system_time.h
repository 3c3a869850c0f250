// A SYSTEMTIME from its fields, for the tests of every room that read or set the clock.
#pragma once

#include "win/sysinfoapi.h"

namespace kq::testing {

// The day of the week is left 0: the clock fills it in, and tests that compare it set it themselves.
inline SYSTEMTIME At(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second = 0, WORD ms = 0) {
  SYSTEMTIME t{};
  t.wYear = year;
  t.wMonth = month;
  t.wDay = day;
  t.wHour = hour;
  t.wMinute = minute;
  t.wSecond = second;
  t.wMilliseconds = ms;
  return t;
}

}  // namespace kq::testing
