#include "app/program.h"
#include "core/timing.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class TimingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_program_state();
        plat_use_fake_clock();
    }
    void TearDown() override { plat_use_real_clock(); }
};

TEST_F(TimingTest, TickCountRunsAtTheTimerRate) {
    EXPECT_EQ(tick_count(), 0u);
    plat_fake_advance_us(1000000);
    EXPECT_EQ(tick_count(), 18u); // 18.2 ticks a second
    plat_fake_advance_us(9000000);
    EXPECT_EQ(tick_count(), 182u);
    plat_fake_advance_us(86400ull * 1000000 - 10000000);
    EXPECT_EQ(tick_count(), 1573042u); // the timer rate; the BIOS day count is 1573040
}

TEST_F(TimingTest, WaitTicksEndsBetweenOneAndTwoPeriodsForTwo) {
    plat_fake_advance_us(30000); // part way into tick 0
    const uint64_t start_us = plat_now_us();
    wait_ticks(0);
    EXPECT_EQ(plat_now_us(), start_us);
    wait_ticks(2);
    EXPECT_EQ(tick_count(), 2u);
    const uint64_t waited_us = plat_now_us() - start_us;
    EXPECT_GT(waited_us, 54925u);
    EXPECT_LE(waited_us, 2 * 54925u + 1);
}

TEST_F(TimingTest, EscapeAnywhereAmongTheWaitingKeysIsSeenAndLeftAlone) {
    struct Key {
        uint8_t ascii, scan;
    };
    constexpr Key ESC = {KEY_ESC, 0x01};
    constexpr Key SPACE = {' ', 0x39};
    constexpr Key UP = {0, SCAN_UP};
    // Alt+] on a PC keyboard: an extended key whose scan code is Esc's character code.
    constexpr Key ALT_BRACKET = {0, KEY_ESC};
    struct Case {
        const char* name;
        std::vector<Key> keys;
        int pending;
        int left; // keys waiting afterwards
    };
    const Case cases[] = {
        {"Esc alone", {ESC}, 1, 1},
        {"a stray key before it", {SPACE, ESC}, 1, 1},
        {"a key on each side and a second Esc", {SPACE, ESC, SPACE, ESC}, 1, 1},
        {"an arrow before it", {UP, ESC}, 1, 1},
        {"no Esc: nothing taken", {SPACE, UP}, 0, 2},
        {"a scan code equal to Esc is no Esc", {ALT_BRACKET}, 0, 1},
    };
    for (const Case& c : cases) {
        kbd_reset();
        for (const Key& key : c.keys) {
            kbd_push(key.ascii, key.scan);
        }
        EXPECT_EQ(escape_pending(), c.pending) << c.name;
        EXPECT_EQ(escape_pending(), c.pending) << c.name;
        EXPECT_EQ(kbd_queued(), c.left) << c.name;
        if (c.pending == 1) {
            EXPECT_EQ(kbd_read(), KEY_ESC) << c.name;
        }
    }
    // The second code of an extended key already half read is not a key of its own.
    kbd_reset();
    kbd_push(ALT_BRACKET.ascii, ALT_BRACKET.scan);
    EXPECT_EQ(kbd_read(), 0);
    EXPECT_EQ(escape_pending(), 0);
    EXPECT_EQ(kbd_read(), KEY_ESC);
}

TEST_F(TimingTest, FlushKeyboardTakesBothCodesOfAnExtendedKey) {
    kbd_push_extended(SCAN_UP);
    kbd_push('x', 0x2D);
    flush_keyboard();
    EXPECT_FALSE(kbd_hit());
    kbd_push_extended(SCAN_DOWN);
    EXPECT_EQ(kbd_read(), 0); // first code taken, the scan code still waits
    flush_keyboard();
    EXPECT_FALSE(kbd_hit());
}

struct RolloverCase {
    const char* name;
    DosDate before;
    DosDate after;
};

class DateRolloverTest : public TimingTest, public ::testing::WithParamInterface<RolloverCase> {};

TEST_P(DateRolloverTest, MidnightAdvancesTheDateOnce) {
    const RolloverCase& c = GetParam();
    plat_fake_set_date(c.before);
    plat_fake_set_time({23, 59, 59, 0});
    start_date_watch();
    plat_fake_set_time({0, 0, 1, 0});
    fix_date_rollover();
    DosDate now;
    plat_get_date(now);
    EXPECT_EQ(now.year, c.after.year);
    EXPECT_EQ(now.month, c.after.month);
    EXPECT_EQ(now.day, c.after.day);
    // The next pass sees the corrected date as a new day and leaves it.
    plat_fake_set_time({0, 0, 2, 0});
    fix_date_rollover();
    plat_get_date(now);
    EXPECT_EQ(now.day, c.after.day);
}

INSTANTIATE_TEST_SUITE_P(
    Calendar, DateRolloverTest,
    ::testing::Values(RolloverCase{"ordinary", {2026, 12, 22}, {2026, 12, 23}},
                      RolloverCase{"leap_by_400", {2000, 2, 28}, {2000, 2, 29}},
                      RolloverCase{"leap_day_ends", {2000, 2, 29}, {2000, 3, 1}},
                      RolloverCase{"not_leap_1900", {1900, 2, 28}, {1900, 3, 1}},
                      RolloverCase{"not_leap_2100", {2100, 2, 28}, {2100, 3, 1}},
                      RolloverCase{"leap_by_4", {2024, 2, 28}, {2024, 2, 29}},
                      RolloverCase{"month_end", {2026, 4, 30}, {2026, 5, 1}},
                      RolloverCase{"year_end", {2026, 12, 31}, {2027, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimingTest, DateAlreadyAdvancedAtMidnightIsLeftAlone) {
    plat_fake_set_date({2026, 12, 22});
    plat_fake_set_time({23, 59, 59, 0});
    start_date_watch();
    plat_fake_set_date({2026, 12, 23});
    plat_fake_set_time({0, 0, 1, 0});
    fix_date_rollover();
    DosDate now;
    plat_get_date(now);
    EXPECT_EQ(now.day, 23);
}

} // namespace
