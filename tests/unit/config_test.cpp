#include "app/features.h"
#include "app/program.h"
#include "app/setup_forms.h"
#include "core/camera_options.h"
#include "core/config.h"
#include "core/data_buffer.h"
#include "core/settings.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "tests/test_directory.h"
#include "textui/forms.h"
#include "textui/text_screen.h"
#include "tracking/move_telescope.h"
#include "tracking/tracking_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The text with its first occurrence of from replaced by to (all of it when from is empty).
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) {
        return to;
    }
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c == '\n' ? "\r\n" : std::string(1, c);
    }
    return out;
}

std::string fixture(const char* name) {
    std::string text;
    EXPECT_EQ(plat_read_file(std::string(FIXTURE_DIR) + "/" + name, CONFIG_FILE_MAX_BYTES, text),
              0);
    return text;
}

// Each test runs in a directory of its own, where the configuration file lives.
class ConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        // A parameterised test's name holds a slash: one directory, not a directory in another
        // that the clean-up would leave behind.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir_ = test_temp_directory() / ("astrivel-config-" + std::to_string(getpid()) + "-" + name);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
        reset_program_state();
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }
    static void write_file_at(const std::string& path, const std::string& text) {
        ASSERT_EQ(plat_replace_file(path, text.data(), text.size()), 0);
    }
    static std::string read_file_at(const std::string& path) {
        std::string text;
        EXPECT_EQ(plat_read_file(path, CONFIG_FILE_MAX_BYTES, text), 0);
        return text;
    }
    static void write_file(const std::string& text) { write_file_at(CONFIG_FILE_NAME, text); }
    static std::string read_back() { return read_file_at(CONFIG_FILE_NAME); }
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};

// Compares the whole record with the defaults through its file text.
bool all_defaults() {
    const Settings saved = settings;
    settings = SETTINGS_DEFAULTS;
    const std::string defaults = format_config();
    settings = saved;
    return format_config() == defaults;
}

TEST_F(ConfigTest, DefaultFileHasTheExactBytes) {
    write_config();
    EXPECT_EQ(read_back(), fixture("default.cfg"));
}

TEST_F(ConfigTest, ChangedValuesSurviveTheRoundTrip) {
    settings.Contrast_background = 40;
    settings.Contrast_range = 120;
    settings.Imaging_time = 6000;
    settings.Focal_length = 80.5f;
    settings.Aggressiveness = 0.75f;
    settings.X_minus_Speed = 250;
    std::snprintf(settings.File_filter, sizeof settings.File_filter, "*.*");
    std::snprintf(settings.Path, sizeof settings.Path, "D:\\DATA1221\\");
    write_config();
    const std::string written = read_back();
    EXPECT_NE(written.find("File_filter = *.*\n"), std::string::npos);
    EXPECT_NE(written.find("Aggressiveness =       0.75\n"), std::string::npos);

    settings = SETTINGS_DEFAULTS;
    ASSERT_EQ(read_config(), 1);
    EXPECT_EQ(settings.Contrast_background, 40);
    EXPECT_EQ(settings.Contrast_range, 120);
    EXPECT_EQ(settings.Imaging_time, 6000);
    EXPECT_FLOAT_EQ(settings.Focal_length, 80.5f);
    EXPECT_FLOAT_EQ(settings.Aggressiveness, 0.75f);
    EXPECT_EQ(settings.X_minus_Speed, 250);
    EXPECT_STREQ(settings.File_filter, "*.*");
    EXPECT_STREQ(settings.Path, "D:\\DATA1221\\");
    EXPECT_EQ(format_config(), written);
}

TEST_F(ConfigTest, KeysAreNotReadOnlyPositions) {
    std::string text = fixture("default.cfg");
    text = replaced(text, "Contrast_range = 255", "Kontrast = 77");
    text = replaced(text, "Focal_length", "FOCAL");
    write_file(text);
    ASSERT_EQ(read_config(), 1);
    EXPECT_EQ(settings.Contrast_range, 77);
}

struct DamagedCase {
    const char* name;
    const char* pattern;     // text of the default file to change (empty: all of it)
    const char* replacement; // what it becomes
};

class DamagedConfigTest : public ConfigTest, public ::testing::WithParamInterface<DamagedCase> {};

// Every damage gives result 0 and all defaults, also for the fields read before it: the
// first line is changed to a value that must not survive.
TEST_P(DamagedConfigTest, GivesAllDefaults) {
    std::string text = fixture("default.cfg");
    text = replaced(text, "Focal_length =    110.000", "Focal_length = 99");
    text = replaced(text, GetParam().pattern, GetParam().replacement);
    write_file(text);
    settings.Imaging_time = 1234; // a value from before must not survive either
    EXPECT_EQ(read_config(), 0);
    EXPECT_TRUE(all_defaults());
    EXPECT_FLOAT_EQ(settings.Focal_length, 110.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedConfigTest,
    ::testing::Values(DamagedCase{"last_line_missing", "Average_count = 1\n", ""},
                      DamagedCase{"word_in_number", "Imaging_time = 100", "Imaging_time = ten"},
                      DamagedCase{"missing_equals", "Smoothing = 1", "Smoothing 1"},
                      DamagedCase{"filter_too_long", "File_filter = *.\n",
                                  "File_filter = ABCDEFGHIJKLMN\n"},
                      DamagedCase{"path_too_long", "Path = .\\",
                                  "Path = C:\\A_DIRECTORY_NAME_FAR_TOO_LONG_TO_KEEP\\"},
                      DamagedCase{"number_beyond_16_bits", "Period = 60", "Period = 70000"},
                      DamagedCase{"float_overflow", "Area =     51.000", "Area = 1e999"},
                      DamagedCase{"empty_file", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigTest, MissingFileGivesDefaultsAndDerivedValues) {
    settings.Area = 1.0f;
    camera_options.gain = 3;
    EXPECT_EQ(read_config(), 0);
    EXPECT_TRUE(all_defaults());
    EXPECT_FLOAT_EQ(data_buffer.response_area, 10000.0f * 51.0f);
    EXPECT_EQ(camera_options.gain, 0);
}

TEST_F(ConfigTest, ValuesThatWouldDivideByZeroOrConfuseTheCameraAreLimited) {
    std::string text = fixture("default.cfg");
    text = replaced(text, "Imaging_time = 100", "Imaging_time = -100");
    text = replaced(text, "Period = 60", "Period = 0");
    text = replaced(text, "X+_Speed = 100", "X+_Speed = 0");
    text = replaced(text, "Y-_Speed = 100", "Y-_Speed = -5");
    text = replaced(text, "Contrast_range = 255", "Contrast_range = 0");
    text = replaced(text, "Desired_baud_rate = 0", "Desired_baud_rate = 9");
    write_file(text);
    ASSERT_EQ(read_config(), 1);
    EXPECT_EQ(settings.Imaging_time, 1); // not 65436 hundredths on the camera's 16 bits
    EXPECT_EQ(settings.Period, 10);
    EXPECT_EQ(settings.X_plus_Speed, 10); // 0.1 pixel a second, the form's least
    EXPECT_EQ(settings.Y_minus_Speed, 10);
    EXPECT_EQ(settings.Contrast_range, 1);
    EXPECT_EQ(settings.Desired_baud_rate, 0);
}

// The lines of floating-point numbers are those whose default value has a point.
bool is_float_line(const std::string& key) {
    settings = SETTINGS_DEFAULTS;
    const std::string defaults = format_config();
    const size_t at = defaults.find(key + " = ");
    return defaults.substr(at, defaults.find('\n', at) - at).find('.') != std::string::npos;
}

// The value a line is read as, in the settings' units, when the file holds value_text.
double read_as(const std::string& key, const char* value_text) {
    settings = SETTINGS_DEFAULTS;
    const std::string defaults = format_config();
    const size_t at = defaults.find(key + " = ");
    EXPECT_NE(at, std::string::npos) << key;
    const size_t end = defaults.find('\n', at);
    std::string text = defaults;
    text.replace(at, end - at, key + " = " + value_text);
    EXPECT_TRUE(parse_config(text)) << key;
    const std::string read = format_config();
    return std::strtod(read.c_str() + read.find(key + " = ") + key.size() + 3, nullptr);
}

// A hand-edited value is limited to the range of the form that edits it, whichever end it
// is beyond; the forms are asked for their ranges, so that the two cannot drift apart.
TEST_F(ConfigTest, OutOfRangeNumbersAreLimitedAsTheirFormsLimitThem) {
    struct Row {
        const char* key;
        void (*dialog)();
        int field;
        double shown_per_unit; // the form shows value x shown_per_unit + shown_offset
        double shown_offset;
    };
    const Row rows[] = {
        // The Tracking menu's Exposure Setup offers only up to 20 s: the longest form counts.
        {"Imaging_time", grab_command, 0, 0.01, 0},
        {"Imaging_time", focus_command, 0, 0.01, 0},
        {"Contrast_background", grab_command, 4, 1, 0},
        {"Contrast_range", grab_command, 5, 1, 0},
        {"Grab_delay", grab_command, 6, 1, 0},
        {"Contrast_background", display_command, 2, 1, 0},
        {"Contrast_range", display_command, 3, 1, 0},
        {"Focal_length", telescope_setup_dialog, 0, 1, 0},
        {"Area", telescope_setup_dialog, 1, 1, 0},
        {"Cal_factor", telescope_setup_dialog, 2, 1, 0},
        {"Aspect_ratio", pc_command, 4, 1, 0},
        {"X+_Hyster", relay_setup_dialog, 4, 0.01, 0},
        {"X-_Hyster", relay_setup_dialog, 5, 0.01, 0},
        {"Y+_Hyster", relay_setup_dialog, 6, 0.01, 0},
        {"Y-_Hyster", relay_setup_dialog, 7, 0.01, 0},
        {"X_Min", pixel_setup_dialog, 2, 1, 1},
        {"X_Max", pixel_setup_dialog, 3, 1, 1},
        {"Y_Center", pixel_setup_dialog, 4, 1, 1},
        {"Period", pixel_setup_dialog, 5, 1, 0},
        {"Aggressiveness", correction_speeds_dialog, 0, 10, 0},
        {"X+_Speed", correction_speeds_dialog, 1, 0.01, 0},
        {"X-_Speed", correction_speeds_dialog, 2, 0.01, 0},
        {"Y+_Speed", correction_speeds_dialog, 3, 0.01, 0},
        {"Y-_Speed", correction_speeds_dialog, 4, 0.01, 0},
        {"Max_move", correction_speeds_dialog, 5, 0.01, 0},
        {"Min_move", tracking_control_dialog, 0, 1, 0},
        {"Dead_time", tracking_control_dialog, 1, 1, 0},
        {"Average_count", tracking_control_dialog, 2, 1, 0},
        {"Move_Time", move_telescope_dialog, 1, 0.01, 0},
    };
    init_text_ui();
    for (const Row& row : rows) {
        // Beyond every range: the 16-bit lines take at most 5 digits.
        const std::string key = row.key;
        const bool short_line = key != "Imaging_time" && !is_float_line(key);
        const double low = read_as(key, short_line ? "-32768" : "-2000000000");
        const double high = read_as(key, short_line ? "32767" : "2000000000");
        settings = SETTINGS_DEFAULTS;
        kbd_reset();
        kbd_push(KEY_ESC, 1);
        row.dialog();
        const FormField& field = form_fields[row.field];
        const bool real = field.kind == float_field;
        const double min = real ? field.real.min : field.whole.min;
        const double max = real ? field.real.max : field.whole.max;
        const auto shown = [&](double stored) {
            return stored * row.shown_per_unit + row.shown_offset;
        };
        EXPECT_NEAR(shown(low), min, 1e-5 * std::max(1.0, std::fabs(min))) << row.key;
        EXPECT_NEAR(shown(high), max, 1e-5 * std::max(1.0, std::fabs(max))) << row.key;
        EXPECT_EQ(kbd_queued(), 0) << row.key;
    }
}

TEST_F(ConfigTest, DosLineEndsAndExtraBlanksAreRead) {
    std::string text = fixture("default.cfg");
    text = crlf(text);
    text = replaced(text, "Grab_delay = 0", "Grab_delay   =\t7");
    write_file(text);
    ASSERT_EQ(read_config(), 1);
    EXPECT_EQ(settings.Grab_delay, 7);
}

// Nothing that is not a regular file of a plausible size is read: each counts as damaged at
// once, without waiting for a writer or reading without end.
TEST_F(ConfigTest, WhatIsNotAConfigurationFileCountsAsDamaged) {
    const std::string good = fixture("default.cfg");
    struct Case {
        const char* name;
        void (*make)(const std::string& good);
    };
    const Case cases[] = {
        {"link_to_dev_zero",
         [](const std::string&) {
             std::filesystem::create_symlink("/dev/zero", CONFIG_FILE_NAME);
         }},
        {"fifo", [](const std::string&) { ASSERT_EQ(mkfifo(CONFIG_FILE_NAME, 0600), 0); }},
        {"directory",
         [](const std::string&) { std::filesystem::create_directory(CONFIG_FILE_NAME); }},
        {"good_file_padded_past_the_limit",
         [](const std::string& text) {
             write_file(text + std::string(CONFIG_FILE_MAX_BYTES - text.size() + 1, ' '));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(CONFIG_FILE_NAME);
        c.make(good);
        settings.Imaging_time = 1234;
        EXPECT_EQ(read_config(), 0);
        EXPECT_TRUE(all_defaults());
    }
    // Up to the limit, the padding is only blanks after the last line.
    std::filesystem::remove_all(CONFIG_FILE_NAME);
    write_file(good + std::string(CONFIG_FILE_MAX_BYTES - good.size(), ' '));
    EXPECT_EQ(read_config(), 1);
}

// A directory where the file goes cannot be replaced, by root either: the write fails, the
// directory and what it holds stay, and the reason is kept for the line after the farewell.
TEST_F(ConfigTest, FailedWriteLeavesWhatWasThereAndSaysWhy) {
    std::filesystem::create_directory(CONFIG_FILE_NAME);
    write_file_at(std::string(CONFIG_FILE_NAME) + "/keep", "kept");
    write_config();
    EXPECT_EQ(config_write_error(), EISDIR);
    EXPECT_EQ(unsaved_settings_message(),
              "The settings were not saved in astrivel.cfg: Is a directory\n");
    EXPECT_EQ(read_file_at(std::string(CONFIG_FILE_NAME) + "/keep"), "kept");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                            std::filesystem::directory_iterator()),
              1);

    std::filesystem::remove_all(CONFIG_FILE_NAME);
    write_config();
    EXPECT_EQ(config_write_error(), 0);
    EXPECT_EQ(unsaved_settings_message(), "");
    EXPECT_EQ(read_back(), fixture("default.cfg"));
}

// A configuration kept elsewhere through a link is updated there, and the link stays.
TEST_F(ConfigTest, ALinkedFileIsWrittenWhereTheLinkPoints) {
    std::filesystem::create_directory("shared");
    std::filesystem::create_symlink("shared/telescope.cfg", CONFIG_FILE_NAME);
    settings.Imaging_time = 4200;
    write_config();
    ASSERT_EQ(config_write_error(), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(CONFIG_FILE_NAME));
    EXPECT_NE(read_file_at("shared/telescope.cfg").find("Imaging_time = 4200\n"),
              std::string::npos);
    settings = SETTINGS_DEFAULTS;
    ASSERT_EQ(read_config(), 1);
    EXPECT_EQ(settings.Imaging_time, 4200);
}

} // namespace
