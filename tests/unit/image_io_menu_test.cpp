/*
 * Drives the image input/output menu by queued keys and tells which item ran by the title of the
 * first window that waits for a key. The keys must be queued before image_io_command is called,
 * because the command runs to its end within that call. Recorded screens are cleared between runs,
 * since only the first one is looked at.
 */
#include "app/features.h"
#include "core/settings.h"
#include "imagefile_fixture.h"

namespace {

using namespace imagefile_test;

using ImageIoMenu = ImageFileTest;

// The title of the first window the command waits in (each wait is answered with Esc).
std::string first_wait_title() {
    if (KeyWaits::screens().empty()) {
        return "(no wait)";
    }
    const std::string& screen = KeyWaits::screens()[0];
    // The order matters: " Create Directory " contains " Directory ", so the longer title has to
    // be tried first.
    for (const char* title : {" Alert ", " Save Image ", " Create Directory ", " Directory ",
                              " Path/Filter ", " Image Parameters "}) {
        if (screen.find(title) != std::string::npos) {
            return title;
        }
    }
    return "(other)";
}

TEST_F(ImageIoMenu, LettersChooseTheirItemsAndTheImageItemsNeedAnImage) {
    write_bytes(root_ / "M42.IMG", image_file_bytes(sample_header()));
    std::strcpy(settings.File_filter, "*.IMG");
    struct Row {
        const char* keys;
        bool image;
        const char* title;
    };
    // Without an image s, a, d and e end in the alert, while l, c and p work. The letter x opens
    // none of the listed windows.
    const Row rows[] = {
        {"l", false, " Directory "},       {"s", false, " Alert "},
        {"a", false, " Alert "},           {"d", false, " Alert "},
        {"e", false, " Alert "},           {"c", false, " Create Directory "},
        {"p", false, " Path/Filter "},     {"s", true, " Save Image "},
        {"a", true, " Directory "},        {"d", true, " Directory "},
        {"e", true, " Image Parameters "}, {"x", true, "(other)"},
    };
    for (const Row& row : rows) {
        data_buffer.data_present = row.image ? 1 : 0;
        KeyWaits::screens().clear();
        type_keys(row.keys);
        image_io_command();
        EXPECT_EQ(first_wait_title(), row.title) << row.keys << (row.image ? " with" : " without");
        if (std::string(row.title) == " Alert ") {
            EXPECT_EQ(alerts()[0], "That command could not be completed since it requires the "
                                   "presence of image data.");
        }
    }
}

TEST_F(ImageIoMenu, TheSeparatorsCannotBeReached) {
    // Down from Dark Subtract goes on to Create Directory, Down from Path/Filter to Edit
    // Parameters; Up from there comes back to Path/Filter.
    for (int i = 0; i < 4; ++i) {
        kbd_push_extended(SCAN_DOWN);
    }
    type_keys("\r");
    image_io_command();
    EXPECT_EQ(first_wait_title(), " Create Directory ");
    // Without this the first recorded screen would still be the one from the run above.
    KeyWaits::screens().clear();
    data_buffer.data_present = 1;
    for (int i = 0; i < 7; ++i) {
        kbd_push_extended(SCAN_DOWN);
    }
    kbd_push_extended(SCAN_UP);
    type_keys("\r");
    image_io_command();
    EXPECT_EQ(first_wait_title(), " Path/Filter ");
}

} // namespace
