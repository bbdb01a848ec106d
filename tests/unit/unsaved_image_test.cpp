// Quit, Focus, Load and Go ask before they throw away an image that is not saved.
#include "app/features.h"
#include "core/focus_state.h"
#include "display/graphics_mode.h"
#include "imagefile_fixture.h"
#include "tracking/track_view.h"
#include "tracking/tracking_menu.h"

#include <deque>

namespace {

using namespace imagefile_test;

// A front end that keeps the screen of each wait for a key and answers it with the next
// of its keys (Esc once they are used up).
struct Answers {
    static std::deque<int>& keys() {
        static std::deque<int> k;
        return k;
    }
    static std::vector<std::string>& screens() {
        static std::vector<std::string> s;
        return s;
    }
    static void pump(uint32_t, bool wanted) {
        if (!wanted) {
            return;
        }
        screens().push_back(con_dump_text());
        const int key = keys().empty() ? KEY_ESC : keys().front();
        if (!keys().empty()) {
            keys().pop_front();
        }
        kbd_push(static_cast<uint8_t>(key), key == KEY_ESC ? 1 : 0);
    }
    static void install(std::deque<int> answers) {
        static FrontEnd front_end;
        front_end.pump = pump;
        keys() = std::move(answers);
        screens().clear();
        frontend_install(&front_end);
    }
};

constexpr const char* QUESTION = "The image has not been saved. Go on? Y/N";

bool shown(const char* text) {
    for (const std::string& screen : Answers::screens()) {
        if (screen.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void load_from_menu() {
    type_keys("l");
    image_io_command();
}

// Go puts focus mode into its AutoTrack frame, whose frames replace the image.
void go_from_menu() {
    type_keys("g");
    tracking_menu();
}

using UnsavedImage = ImageFileTest;

TEST_F(UnsavedImage, QuitFocusLoadAndGoAskFirstWhileTheImageIsNotSaved) {
    struct Command {
        const char* name;
        void (*run)();
        bool (*went_on)(); // what the command does once it may go on
    };
    const Command commands[] = {
        {"quit", quit_command, [] { return app.quit_requested == 1; }},
        {"focus", focus_command, [] { return shown("═ Focus ═"); }},
        {"load", load_from_menu, [] { return shown("═ Directory ═"); }},
        {"go", go_from_menu,
         [] { return app.app_state == Focus && settings.Focus_frame_mode == FRAME_AUTOTRACK; }},
    };
    enum State { NONE, SAVED, NEW, CHANGED };
    struct Row {
        const char* what;
        State state;
        std::deque<int> answers;
        bool asked, goes_on;
        uint32_t bells; // the question's, and one for each key that answers nothing
    };
    const Row rows[] = {
        {"no image", NONE, {}, false, true, 0},
        {"a saved image", SAVED, {}, false, true, 0},
        {"a new image, y", NEW, {'y'}, true, true, 1},
        {"a new image, Y", NEW, {'Y'}, true, true, 1},
        // A loaded image flipped, added to or subtracted from.
        {"a changed image, y", CHANGED, {'y'}, true, true, 1},
        {"a new image, n", NEW, {'n'}, true, false, 1},
        {"a new image, Enter: No is the default", NEW, {KEY_ENTER}, true, false, 1},
        {"a new image, Esc", NEW, {KEY_ESC}, true, false, 1},
        {"keys that answer nothing ring", NEW, {'x', ' ', 'n'}, true, false, 3},
    };
    // A file for the browser to show.
    write_bytes(root_ / "M42.IMG", image_file_bytes(sample_header()));
    std::strcpy(settings.File_filter, "*.IMG");
    for (const Command& command : commands) {
        for (const Row& row : rows) {
            const std::string name = std::string(command.name) + ", " + row.what;
            app.quit_requested = 0;
            data_buffer = {};
            data_buffer.data_present = row.state == NONE ? 0 : 1;
            data_buffer.new_data = row.state == NEW ? 1 : 0;
            data_buffer.modified = row.state == CHANGED ? 1 : 0;
            const DataBuffer before = data_buffer;
            Answers::install(row.answers);
            const uint32_t bells = text_screen.bell_count;
            command.run();
            EXPECT_EQ(shown(QUESTION), row.asked) << name;
            EXPECT_EQ(command.went_on(), row.goes_on) << name;
            EXPECT_EQ(text_screen.bell_count - bells, row.bells) << name;
            EXPECT_TRUE(Answers::keys().empty()) << name;
            EXPECT_EQ(kbd_queued(), 0) << name;
            if (!row.goes_on) {
                EXPECT_EQ(std::memcmp(&before, &data_buffer, sizeof before), 0) << name;
            }
            if (app.app_state != Menu) {
                leave_graphics(); // as Esc ends a run before its box is placed
                track_restore_view();
            }
        }
    }
}

TEST_F(UnsavedImage, TheQuestionIsAWarningBoxThatTypedAheadKeysDoNotAnswer) {
    data_buffer.data_present = 1;
    data_buffer.new_data = 1;
    const std::string before = whole_screen();
    Answers::install({'n'});
    type_keys("yyy");
    quit_command();
    EXPECT_EQ(app.quit_requested, 0);
    ASSERT_EQ(Answers::screens().size(), 1u);
    const std::string& screen = Answers::screens()[0];
    const auto row = [&](int n) {
        size_t start = 0;
        for (int i = 1; i < n; ++i) {
            start = screen.find('\n', start) + 1;
        }
        return screen.substr(start, screen.find('\n', start) - start);
    };
    EXPECT_NE(row(8).find("╔═ Warning ═"), std::string::npos) << screen;
    EXPECT_NE(row(9).find(std::string("║ ") + QUESTION), std::string::npos) << screen;
    EXPECT_EQ(whole_screen(), before); // the screen under the box is back
}

} // namespace
