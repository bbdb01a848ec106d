// Host time: a monotonic microsecond clock, sleeps, and the calendar date and time.
// Two implementations behind one set of functions: the real host clock, and a fake clock
// for tests, whose sleeps advance it at once so that no test waits for real.
#pragma once

#include <cstdint>

struct DosDate {
    int year = 1980; // full year, e.g. 2026
    int month = 1;   // 1-12
    int day = 1;     // 1-31
};

struct DosTime {
    int hour = 0; // 0-23
    int minute = 0;
    int second = 0;
    int hundredths = 0;
};

// Microseconds since the program started; never goes back.
uint64_t plat_now_us();

// Sleeps for up to us microseconds. While sleeping, the front end shows the current screen
// and gathers input (keys arriving do not end the sleep early). A pending Ctrl-Break ends
// the program from inside the sleep.
void plat_sleep_us(uint64_t us);

void plat_get_date(DosDate& date);
void plat_get_time(DosTime& time);
// Sets the system date; the host keeps its own calendar, so this only succeeds on the fake
// clock. Returns false when the date was not changed.
bool plat_set_date(const DosDate& date);

// This host's offset from Coordinated Universal Time, in minutes (east positive), at a date
// and time of its local clock, by its time-zone rules (TZ); false when they cannot tell.
bool plat_utc_offset_minutes(const DosDate& local_date, const DosTime& local_time,
                             int& minutes_east);
// The same now, exact also in the hour that the end of summer time repeats (on the fake
// clock: by the rules, at its date and time).
int plat_utc_offset_minutes_now();

// Test seam: switch to the fake clock (time 0, date 1 Jan 2000 00:00:00) or back.
void plat_use_fake_clock();
void plat_use_real_clock();
bool plat_fake_clock_active();
void plat_fake_advance_us(uint64_t us);
void plat_fake_set_date(const DosDate& date);
void plat_fake_set_time(const DosTime& time);
