// The program's two tables: the menu bar's items and the main loop's views.
#include "app/features.h"
#include "app/program.h"
#include "textui_fixture.h"

#include <set>

namespace {

using ProgramTables = TextUiTest;

TEST_F(ProgramTables, EveryMenuItemHasAHotkeyOfItsOwn) {
    std::set<char> hotkeys;
    for (const MenuItem& item : MAIN_MENU_TABLE) {
        EXPECT_TRUE(hotkeys.insert(menu_hotkey(item)).second) << item.name;
    }
}

TEST_F(ProgramTables, TheMenuViewRunsTheCommandOfAHotkey) {
    app.app_state = Menu;
    type_keys("q");
    run_main_loop_pass();
    EXPECT_EQ(app.quit_requested, 1);
}

TEST_F(ProgramTables, AStateWithoutAViewGoesBackToTheMenu) {
    for (int16_t state : {int16_t{-1}, int16_t{APP_STATE_COUNT}, int16_t{1000}}) {
        con_clear();
        app.app_state = state;
        app.focus_active = 1;
        run_main_loop_pass();
        EXPECT_EQ(app.app_state, Menu) << state;
        EXPECT_EQ(app.focus_active, 0) << state;
        EXPECT_EQ(cells_text(1, 4, 7), "Grab") << state; // the main screen is drawn again
    }
}

} // namespace
