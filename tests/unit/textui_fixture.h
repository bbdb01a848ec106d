// Shared set-up of the text interface tests: a blank screen, the fake clock, default
// settings, and helpers that queue keys.
#pragma once

#include "app/program.h"
#include "core/app.h"
#include "core/data_buffer.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/frontend.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "textui/message_box.h"
#include "textui/text_screen.h"
#include "textui/windows.h"

#include <gtest/gtest.h>

#include <string>

class TextUiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_program_state();
        plat_use_fake_clock();
        init_text_ui();
    }
    void TearDown() override {
        frontend_install(nullptr);
        kbd_reset();
        plat_use_real_clock();
    }
};

// Queues ordinary keys: each character is one key ("\r" Enter, "\t" Tab, "\b" Backspace,
// "\x1b" Esc).
inline void type_keys(const std::string& keys) {
    for (char ch : keys) {
        kbd_push(static_cast<uint8_t>(ch), 0);
    }
}

inline void press_alt(char letter) { kbd_push_extended(letter_scan_code(letter)); }

// The cells of one row from column first to last as UTF-8 text.
inline std::string cells_text(int row, int first, int last) {
    std::string out;
    for (int column = first; column <= last; ++column) {
        append_utf8(out, cp437_to_unicode(con_cell(column, row).ch));
    }
    return out;
}

inline uint8_t attr_at(int column, int row) { return con_cell(column, row).attr; }

inline std::string whole_screen() { return con_dump_text() + con_dump_attributes(); }

// A front end that, when the program waits for a key, keeps a copy of the screen as it is
// then and answers Esc: a test can look at a window that is taken down again before the
// call under test returns.
struct EscapeAndKeepScreen {
    static TextScreen& seen() {
        static TextScreen screen;
        return screen;
    }
    static void pump(uint32_t, bool wanted) {
        if (wanted) {
            seen() = text_screen;
            kbd_push(KEY_ESC, 1);
        }
    }
    static void install() {
        static FrontEnd front_end;
        front_end.pump = pump;
        frontend_install(&front_end);
    }
};
