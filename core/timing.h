// The tick clock that every wait and time-out of the program counts in, and the small
// keyboard and date services built on it.
#pragma once

#include <cstdint>

// The PC timer: 1193182 / 65536 ticks a second (about 18.2), 1573040 ticks a day.
inline constexpr uint64_t TICK_CLOCK_HZ = 1193182;
inline constexpr uint64_t TICK_DIVISOR = 65536;
inline constexpr uint32_t TICKS_PER_DAY = 1573040;

// Ticks since the program started; never goes back, also across midnight.
uint32_t tick_count();
// The host time (plat_now_us) at which tick number n begins.
uint64_t tick_start_us(uint64_t n);
// Returns when at least n ticks have passed since the call (sleeping meanwhile).
void wait_ticks(uint32_t n);

// The camera's own time (an exposure, a relay closure) on the host clock: when hundredths
// of a second that began at host time start_us are over.
inline constexpr uint64_t camera_time_over_us(uint64_t start_us, uint32_t hundredths) {
    return start_us + static_cast<uint64_t>(hundredths) * 10000u;
}
// Sleeps until host time until_us or the start of the next tick, whichever comes first:
// a wait that looks at the keyboard every tick and ends when its time is over.
void sleep_to_next_tick_or(uint64_t until_us);
// Reads and discards every waiting key (both codes of an extended key).
void flush_keyboard();
// 1 when an Esc waits anywhere among the waiting keys: the other keys are then dropped and
// the Esc stays waiting, as the one key left (a key typed by mistake before it must not
// make a long exposure unstoppable). 0, with nothing taken, when no Esc waits.
int escape_pending();

// The date watch: the time and date seen at the last check.
void start_date_watch();
// Advances the date by one day when the time of day went back past midnight and the date
// did not move with it.
void fix_date_rollover();

// The pure part of the correction: the day after (year, month, day).
struct CalendarDate {
    int year;
    int month;
    int day;
};
CalendarDate next_calendar_day(CalendarDate date);
