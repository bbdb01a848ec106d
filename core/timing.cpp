#include "core/timing.h"

#include "platform/clock.h"
#include "platform/keyboard.h"

#include <algorithm>

namespace {

struct DateWatch {
    uint32_t last_seconds = 0;
    uint32_t last_day_number = 0;
};

DateWatch date_watch = {};

int days_in_month[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// A tick lasts US_PER_TICK_NUM / US_PER_TICK_DEN microseconds (65536e6 / 1193182, reduced).
constexpr uint64_t US_PER_TICK_NUM = TICK_DIVISOR * 1000000u / 2;
constexpr uint64_t US_PER_TICK_DEN = TICK_CLOCK_HZ / 2;

uint32_t seconds_of_day(const DosTime& t) {
    return static_cast<uint32_t>((t.hour * 60 + t.minute) * 60 + t.second);
}

uint32_t day_number(const DosDate& d) {
    return static_cast<uint32_t>(((d.year % 100) * 12 + d.month) * 31 + d.day);
}

} // namespace

// Whole multiples of the fraction are taken out first so that no product overflows.
uint64_t tick_start_us(uint64_t n) {
    const uint64_t q = n / US_PER_TICK_DEN;
    const uint64_t r = n % US_PER_TICK_DEN;
    return q * US_PER_TICK_NUM + (r * US_PER_TICK_NUM + US_PER_TICK_DEN - 1) / US_PER_TICK_DEN;
}

uint32_t tick_count() {
    const uint64_t us = plat_now_us();
    const uint64_t q = us / US_PER_TICK_NUM;
    const uint64_t r = us % US_PER_TICK_NUM;
    return static_cast<uint32_t>(q * US_PER_TICK_DEN + r * US_PER_TICK_DEN / US_PER_TICK_NUM);
}

void wait_ticks(uint32_t n) {
    const uint32_t start = tick_count();
    for (;;) {
        const uint32_t now = tick_count();
        if (now - start >= n) {
            return;
        }
        // Sleep to the start of the next tick.
        const uint64_t now_us = plat_now_us();
        const uint64_t next_us = tick_start_us(static_cast<uint64_t>(now) + 1);
        plat_sleep_us(next_us > now_us ? next_us - now_us : 1);
    }
}

void sleep_to_next_tick_or(uint64_t until_us) {
    const uint64_t now_us = plat_now_us();
    const uint64_t next_us = std::min(until_us, tick_start_us(uint64_t{tick_count()} + 1));
    if (next_us > now_us) {
        plat_sleep_us(next_us - now_us);
    }
}

void flush_keyboard() {
    while (kbd_hit()) {
        if (kbd_read() == 0) {
            kbd_read();
        }
    }
}

int escape_pending() { return kbd_keep_only(KEY_ESC) ? 1 : 0; }

void start_date_watch() {
    DosTime t;
    DosDate d;
    plat_get_time(t);
    plat_get_date(d);
    date_watch.last_seconds = seconds_of_day(t);
    date_watch.last_day_number = day_number(d);
}

CalendarDate next_calendar_day(CalendarDate date) {
    const bool leap = date.year % 4 == 0 && (date.year % 100 != 0 || date.year % 400 == 0);
    days_in_month[2] = leap ? 29 : 28;
    ++date.day;
    if (date.month < 1 || date.month > 12 || date.day > days_in_month[date.month]) {
        date.day = 1;
        if (++date.month > 12) {
            date.month = 1;
            ++date.year;
        }
    }
    return date;
}

void fix_date_rollover() {
    DosTime t;
    DosDate d;
    plat_get_time(t);
    plat_get_date(d);
    const uint32_t s = seconds_of_day(t);
    const uint32_t n = day_number(d);
    if (s < date_watch.last_seconds && n == date_watch.last_day_number) {
        const CalendarDate next = next_calendar_day({d.year, d.month, d.day});
        plat_set_date({next.year, next.month, next.day});
    }
    date_watch.last_seconds = s;
    date_watch.last_day_number = n;
}
