/*
 * Checks that a machine's clock turns UTC into local time by the zone that machine holds, both
 * through SystemTimeToTzSpecificLocalTime with a null zone and through GetLocalTime on a fixed
 * time. Each fixture test builds a temporary machine and scopes the calls to it, and the clock
 * service sets the zone or pins the time. Zones given as TIME_ZONE_INFORMATION rules are checked
 * against the database zone of the same name. Bad dates, bad rules and unknown zone names must
 * fail with ERROR_INVALID_PARAMETER or leave the clock as it was, and a new machine takes its zone
 * from TZ or from the host.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "scoped_env.h"
#include "system_time.h"
#include "win/sysinfoapi.h"
#include "win/timezoneapi.h"

namespace {

using kq::testing::At;

// Every field goes into the text, the day of the week too, so one string comparison catches a
// difference in any field and prints it readably; even with all eight fields at five digits the
// result is 48 characters, which fits in 64.
std::string Text(const SYSTEMTIME& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u w%u", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond, t.wMilliseconds, t.wDayOfWeek);
  return text;
}

class MachineTime : public ::testing::Test {
 protected:
  // The clock service of this fixture's own machine, so zone and fixed-time changes never reach
  // another test's machine.
  kq::MachineClock& Clock() { return machine_->Service<kq::MachineClock>(); }

  // Declared before scope_ so the machine exists when the scope takes it and is destroyed only
  // after the scope has ended.
  kq::TemporaryMachine machine_;
  kq::MachineScope scope_{machine_.Get()};
};

// Each row: a zone, a UTC time and the local time the tz database gives for it.
struct ZoneCase {
  const char* zone;
  SYSTEMTIME utc;
  SYSTEMTIME local;  // wDayOfWeek included
};

// At leaves wDayOfWeek 0, so expected local times get their weekday here.
SYSTEMTIME WithDay(SYSTEMTIME t, WORD dayOfWeek) {
  t.wDayOfWeek = dayOfWeek;
  return t;
}

TEST_F(MachineTime, LocalTimeFollowsTheZoneOfTheMachine) {
  const ZoneCase cases[] = {
      // Two hours ahead across the year change.
      {"Europe/Helsinki", At(2023, 12, 31, 23, 30), WithDay(At(2024, 1, 1, 1, 30), 1)},
      // Five hours behind on 1 March: the last day of February, in a leap year and in a common one.
      {"America/New_York", At(2024, 3, 1, 0, 30), WithDay(At(2024, 2, 29, 19, 30), 4)},
      {"America/New_York", At(2023, 3, 1, 0, 30), WithDay(At(2023, 2, 28, 19, 30), 2)},
      // Half-hour and quarter-hour zones, ahead and behind.
      {"Asia/Kolkata", At(2024, 6, 15, 20, 0), WithDay(At(2024, 6, 16, 1, 30), 0)},
      {"Asia/Kathmandu", At(2024, 6, 15, 12, 0), WithDay(At(2024, 6, 15, 17, 45), 6)},
      {"America/St_Johns", At(2024, 1, 1, 2, 0), WithDay(At(2023, 12, 31, 22, 30), 0)},
      {"Australia/Adelaide", At(2024, 1, 10, 0, 0), WithDay(At(2024, 1, 10, 10, 30), 3)},
      // Daylight time, north and south.
      {"America/New_York", At(2024, 7, 4, 12, 0), WithDay(At(2024, 7, 4, 8, 0), 4)},
      {"Europe/Berlin", At(2024, 1, 15, 12, 0), WithDay(At(2024, 1, 15, 13, 0), 1)},
      {"Europe/Berlin", At(2024, 7, 15, 12, 0), WithDay(At(2024, 7, 15, 14, 0), 1)},
      {"Australia/Sydney", At(2024, 1, 15, 12, 0), WithDay(At(2024, 1, 15, 23, 0), 1)},
      {"Australia/Sydney", At(2024, 7, 15, 12, 0), WithDay(At(2024, 7, 15, 22, 0), 1)},
      // The spring change in Berlin happens at 01:00 UTC.
      {"Europe/Berlin", At(2024, 3, 31, 0, 59, 59), WithDay(At(2024, 3, 31, 1, 59, 59), 0)},
      {"Europe/Berlin", At(2024, 3, 31, 1, 0, 0), WithDay(At(2024, 3, 31, 3, 0, 0), 0)},
      // The extremes of the world's offsets.
      {"Pacific/Kiritimati", At(2023, 12, 31, 10, 0), WithDay(At(2024, 1, 1, 0, 0), 1)},
      {"Pacific/Pago_Pago", At(2024, 1, 1, 10, 59), WithDay(At(2023, 12, 31, 23, 59), 0)},
      {"UTC", At(2024, 2, 29, 12, 34, 56), WithDay(At(2024, 2, 29, 12, 34, 56), 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + Text(c.utc));
    // The zone is set before each conversion; a null first argument to the conversion means the
    // machine's current zone.
    ASSERT_TRUE(Clock().SetTimeZone(c.zone));
    SYSTEMTIME local{};
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &c.utc, &local));
    EXPECT_EQ(Text(local), Text(c.local));

    // The same through the machine's clock.
    ASSERT_TRUE(Clock().SetFixedTime(c.utc));
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_EQ(Text(now), Text(c.local));
  }
}

// Kolkata is UTC+5:30, so 05:05:05.789 becomes 10:35:05.789: the minute moves to 35 and the
// milliseconds are carried over unchanged.
TEST_F(MachineTime, MillisecondsPassThrough) {
  ASSERT_TRUE(Clock().SetTimeZone("Asia/Kolkata"));
  const SYSTEMTIME utc = At(2024, 5, 5, 5, 5, 5, 789);
  SYSTEMTIME local{};
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
  EXPECT_EQ(local.wMilliseconds, 789);
  EXPECT_EQ(local.wMinute, 35);
}

TEST_F(MachineTime, FixedClockAnswersGetSystemTime) {
  ASSERT_TRUE(Clock().SetFixedTime(At(2031, 12, 31, 23, 59, 58, 250)));
  SYSTEMTIME now{};
  GetSystemTime(&now);
  // 2031-12-31 is a Wednesday, so the clock must fill in weekday 3.
  EXPECT_EQ(Text(now), Text(WithDay(At(2031, 12, 31, 23, 59, 58, 250), 3)));

  // A refused time must leave the earlier fixed time in place, which the year 2031 read back
  // shows.
  EXPECT_FALSE(Clock().SetFixedTime(At(2031, 2, 29, 0, 0)));  // not a leap year: the clock stays
  GetSystemTime(&now);
  EXPECT_EQ(now.wYear, 2031);

  // Once cleared, the clock follows the host, so year and weekday are compared with the host's own
  // UTC reading.
  Clock().ClearFixedTime();
  GetSystemTime(&now);
  const std::time_t host = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&host, &parts);
  EXPECT_EQ(now.wYear, parts.tm_year + 1900);
  EXPECT_EQ(now.wDayOfWeek, parts.tm_wday);
}

TEST_F(MachineTime, UnknownZonesAreRefused) {
  ASSERT_TRUE(Clock().SetTimeZone("Asia/Kolkata"));
  // An empty name, an unknown area, a relative path and an area without a city; each refusal must
  // keep Asia/Kolkata as the zone.
  for (const char* name : {"", "Mars/Olympus_Mons", "../../etc/passwd", "Asia"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Clock().SetTimeZone(name));
    EXPECT_EQ(Clock().TimeZone(), "Asia/Kolkata");
  }
}

TEST_F(MachineTime, BadArgumentsAreRefused) {
  // Each entry breaks one field: 29 February in a common year, month 13, 31 April, hour 24, minute
  // 60, second 60, millisecond 1000, year 1600 and month 0.
  const SYSTEMTIME bad[] = {At(2023, 2, 29, 0, 0), At(2024, 13, 1, 0, 0), At(2024, 4, 31, 0, 0),
                            At(2024, 1, 1, 24, 0), At(2024, 1, 1, 0, 60), At(2024, 1, 1, 0, 0, 60),
                            At(2024, 1, 1, 0, 0, 0, 1000), At(1600, 12, 31, 0, 0), At(2024, 0, 1, 0, 0)};
  SYSTEMTIME local{};
  for (const auto& utc : bad) {
    SCOPED_TRACE(Text(utc));
    // Cleared first so the check sees the error this call sets, not one left by an earlier call.
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  const SYSTEMTIME good = At(2024, 1, 1, 0, 0);
  SetLastError(0);
  EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(nullptr, nullptr, &local));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // A null output must also fail; only the result is checked here.
  EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(nullptr, &good, nullptr));
}

// Zones belong to machines, not to the process: two machines in one process convert the same
// instant differently.
TEST(MachineTimeZones, TwoMachinesKeepTheirOwnZones) {
  kq::TemporaryMachine india, chile;
  ASSERT_TRUE(india->Service<kq::MachineClock>().SetTimeZone("Asia/Kolkata"));
  ASSERT_TRUE(chile->Service<kq::MachineClock>().SetTimeZone("America/Santiago"));
  const SYSTEMTIME utc = At(2024, 1, 1, 12, 0);
  SYSTEMTIME local{};
  {
    kq::MachineScope scope(india.Get());
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
    EXPECT_EQ(Text(local), Text(WithDay(At(2024, 1, 1, 17, 30), 1)));
  }
  {
    kq::MachineScope scope(chile.Get());
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
    // Santiago keeps summer time in January, UTC-3, so 12:00 UTC is 09:00.
    EXPECT_EQ(Text(local), Text(WithDay(At(2024, 1, 1, 9, 0), 1)));  // summer time, -3
  }
}

using kq::testing::ScopedEnv;

TEST(MachineTimeZones, ANewMachineTakesTheHostZone) {
  // A plain name, a name with a leading colon and a full path under zoneinfo must all give the
  // zone name Asia/Tokyo.
  for (const char* tz : {"Asia/Tokyo", ":Asia/Tokyo", "/usr/share/zoneinfo/Asia/Tokyo"}) {
    SCOPED_TRACE(tz);
    ScopedEnv env("TZ", tz);
    kq::TemporaryMachine machine;
    EXPECT_EQ(machine->Service<kq::MachineClock>().TimeZone(), "Asia/Tokyo");
  }
  // A zone the database does not know is passed over for the host's configuration, which always gives a zone.
  ScopedEnv env("TZ", "Nowhere/Land");
  // Read while TZ names an unknown zone, so it shows what the host configuration gives instead.
  const std::string configured = kq::MachineClock::ConfiguredTimeZone();
  EXPECT_NE(configured, "Nowhere/Land");
  kq::TemporaryMachine machine;
  EXPECT_EQ(machine->Service<kq::MachineClock>().TimeZone(), configured);
  EXPECT_TRUE(machine->Service<kq::MachineClock>().SetTimeZone(configured));
}

// A zone given by rules must agree with the tz database wherever the rules are the zone's current ones.
struct RuleCase {
  const char* zone;
  TIME_ZONE_INFORMATION rules;
};

// Bias is in minutes with local = UTC - Bias, so 300 is UTC-5 and -60 is UTC+1; a DaylightBias of
// -60 moves local time one hour further ahead.
TIME_ZONE_INFORMATION Rules(LONG bias, LONG daylightBias, SYSTEMTIME toDaylight, SYSTEMTIME toStandard) {
  TIME_ZONE_INFORMATION z{};
  z.Bias = bias;
  z.DaylightBias = daylightBias;
  z.DaylightDate = toDaylight;
  z.StandardDate = toStandard;
  return z;
}

// The wDay-th (5 = last) weekday of a month at a local hour, recurring every year.
SYSTEMTIME Recurring(WORD month, WORD week, WORD dayOfWeek, WORD hour) {
  SYSTEMTIME t{};
  t.wMonth = month;
  // In this recurring form wDay holds the week of the month (1 to 5), not a day of the month, and
  // wYear stays 0.
  t.wDay = week;
  t.wDayOfWeek = dayOfWeek;
  t.wHour = hour;
  return t;
}

TEST_F(MachineTime, RuleZonesAgreeWithTheDatabase) {
  // New York runs from the second Sunday of March to the first Sunday of November, Berlin from the
  // last Sunday of March to the last Sunday of October, and Sydney from the first Sunday of
  // October to the first Sunday of April; Kolkata's zeroed dates mean no daylight time.
  const RuleCase cases[] = {
      {"America/New_York", Rules(300, -60, Recurring(3, 2, 0, 2), Recurring(11, 1, 0, 2))},
      {"Europe/Berlin", Rules(-60, -60, Recurring(3, 5, 0, 2), Recurring(10, 5, 0, 3))},
      {"Australia/Sydney", Rules(-600, -60, Recurring(10, 1, 0, 2), Recurring(4, 1, 0, 3))},
      {"Asia/Kolkata", Rules(-330, 0, SYSTEMTIME{}, SYSTEMTIME{})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    ASSERT_TRUE(Clock().SetTimeZone(c.zone));
    // Every 97 minutes through 2024 and 2025, which lands on all hours and many minutes.
    int checked = 0;
    // 2 × 366 days is 1,054,080 minutes, one day past the end of 2025; at steps of 97 that makes
    // about 10,867 instants, which is above the count required below.
    for (long minutes = 0; minutes < 2L * 366 * 24 * 60; minutes += 97) {
      std::tm parts{};
      // Seconds since the Unix epoch, so gmtime_r can split each instant into fields.
      const std::time_t instant = 1704067200 + minutes * 60;  // 2024-01-01T00:00:00Z
      gmtime_r(&instant, &parts);
      // tm_year counts from 1900 and tm_mon from 0, while SYSTEMTIME takes the full year and a
      // month from 1.
      const SYSTEMTIME utc = At(static_cast<WORD>(parts.tm_year + 1900), static_cast<WORD>(parts.tm_mon + 1),
               static_cast<WORD>(parts.tm_mday), static_cast<WORD>(parts.tm_hour), static_cast<WORD>(parts.tm_min));
      SYSTEMTIME fromRules{}, fromDatabase{};
      ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&c.rules, &utc, &fromRules)) << Text(utc);
      ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &fromDatabase));
      // ASSERT stops at the first mismatch rather than printing thousands of failures.
      ASSERT_EQ(Text(fromRules), Text(fromDatabase)) << Text(utc);
      ++checked;
    }
    EXPECT_GT(checked, 10000);
  }
}

// Berlin goes forward at 02:00 standard time and back at 03:00 daylight time, both 01:00 UTC, so
// the local time jumps from 01:59:59 to 03:00 in March and falls from 02:59:59 to 02:00 in
// October.
TEST_F(MachineTime, RuleZoneChangesAtTheSecond) {
  const auto berlin = Rules(-60, -60, Recurring(3, 5, 0, 2), Recurring(10, 5, 0, 3));
  const struct {
    SYSTEMTIME utc;
    SYSTEMTIME local;
  } cases[] = {
      {At(2024, 3, 31, 0, 59, 59), At(2024, 3, 31, 1, 59, 59)},
      {At(2024, 3, 31, 1, 0, 0), At(2024, 3, 31, 3, 0, 0)},
      {At(2024, 10, 27, 0, 59, 59), At(2024, 10, 27, 2, 59, 59)},
      {At(2024, 10, 27, 1, 0, 0), At(2024, 10, 27, 2, 0, 0)},
  };
  for (const auto& c : cases) {
    SYSTEMTIME local{};
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&berlin, &c.utc, &local));
    // All four instants fall on Sundays, so the expected weekday is 0.
    EXPECT_EQ(Text(local), Text(WithDay(c.local, 0))) << Text(c.utc);
  }
}

// A nonzero wYear makes the change dates absolute: in June 2024 daylight time adds an hour (12:00
// becomes 13:00), while June 2025 stays at the bias of 0.
TEST_F(MachineTime, AbsoluteRulesApplyToTheirYearOnly) {
  SYSTEMTIME toDaylight = At(2024, 4, 1, 0, 0);
  SYSTEMTIME toStandard = At(2024, 9, 1, 0, 0);
  const auto zone = Rules(0, -60, toDaylight, toStandard);
  SYSTEMTIME local{};
  const SYSTEMTIME in2024 = At(2024, 6, 1, 12, 0), in2025 = At(2025, 6, 1, 12, 0);
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&zone, &in2024, &local));
  EXPECT_EQ(local.wHour, 13);
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&zone, &in2025, &local));
  EXPECT_EQ(local.wHour, 12);
}

TEST_F(MachineTime, InvalidRulesAreRefused) {
  const SYSTEMTIME utc = At(2024, 6, 1, 12, 0);
  // Each entry breaks one field of the daylight date, while the standard date stays valid.
  const TIME_ZONE_INFORMATION bad[] = {
      Rules(0, -60, Recurring(3, 6, 0, 2), Recurring(10, 5, 0, 3)),   // week 6
      Rules(0, -60, Recurring(3, 5, 7, 2), Recurring(10, 5, 0, 3)),   // day of week 7
      Rules(0, -60, Recurring(3, 5, 0, 24), Recurring(10, 5, 0, 3)),  // hour 24
      Rules(0, -60, Recurring(13, 5, 0, 2), Recurring(10, 5, 0, 3)),  // month 13
  };
  for (const auto& zone : bad) {
    SYSTEMTIME local{};
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(&zone, &utc, &local));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
}

}  // namespace
