#include "platform/clock.h"

#include "platform/frontend.h"

#include <ctime>

namespace {

struct FakeClock {
    bool active = false;
    uint64_t now_us = 0;
    DosDate date = {2000, 1, 1};
    DosTime time = {};
};

FakeClock fake = {};

uint64_t host_monotonic_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

const uint64_t program_start_us = host_monotonic_us();

} // namespace

uint64_t plat_now_us() {
    if (fake.active) {
        return fake.now_us;
    }
    return host_monotonic_us() - program_start_us;
}

void plat_sleep_us(uint64_t us) {
    if (fake.active) {
        fake.now_us += us;
        frontend_pump(0, false);
        return;
    }
    const uint64_t start = plat_now_us();
    for (;;) {
        const uint64_t elapsed = plat_now_us() - start;
        if (elapsed >= us) {
            return;
        }
        const uint64_t left_us = us - elapsed;
        // The front end waits on its input with a millisecond time-out; the remainder
        // below one millisecond is slept directly.
        if (left_us >= 1000) {
            frontend_pump(static_cast<uint32_t>(left_us / 1000), false);
        } else {
            timespec ts{0, static_cast<long>(left_us * 1000)};
            nanosleep(&ts, nullptr);
        }
    }
}

void plat_get_date(DosDate& date) {
    if (fake.active) {
        date = fake.date;
        return;
    }
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    date = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void plat_get_time(DosTime& t) {
    if (fake.active) {
        t = fake.time;
        return;
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    t = {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ts.tv_nsec / 10000000)};
}

bool plat_set_date(const DosDate& date) {
    if (fake.active) {
        fake.date = date;
        return true;
    }
    return false;
}

bool plat_utc_offset_minutes(const DosDate& local_date, const DosTime& local_time,
                             int& minutes_east) {
    tm local{};
    local.tm_year = local_date.year - 1900;
    local.tm_mon = local_date.month - 1;
    local.tm_mday = local_date.day;
    local.tm_hour = local_time.hour;
    local.tm_min = local_time.minute;
    local.tm_sec = local_time.second;
    local.tm_isdst = -1;
    if (mktime(&local) == static_cast<time_t>(-1)) {
        return false;
    }
    minutes_east = static_cast<int>(local.tm_gmtoff / 60);
    return true;
}

int plat_utc_offset_minutes_now() {
    if (fake.active) {
        int minutes_east = 0;
        plat_utc_offset_minutes(fake.date, fake.time, minutes_east);
        return minutes_east;
    }
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return static_cast<int>(local.tm_gmtoff / 60);
}

void plat_use_fake_clock() { fake = {true, 0, {2000, 1, 1}, {}}; }
void plat_use_real_clock() { fake.active = false; }
bool plat_fake_clock_active() { return fake.active; }
void plat_fake_advance_us(uint64_t us) { fake.now_us += us; }
void plat_fake_set_date(const DosDate& date) { fake.date = date; }
void plat_fake_set_time(const DosTime& time) { fake.time = time; }
