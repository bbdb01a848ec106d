// The persistent settings: one record, kept in the configuration file, whose fields are
// named by the file's keys ("X+_Speed" is X_plus_Speed, "Y-_Hyster" Y_minus_Hyster).
#pragma once

#include <cstdint>

struct Settings {
    float Focal_length = 110.0f;   // inches
    float Area = 51.0f;            // square inches of aperture
    float Cal_factor = 10000.0f;   // response factor
    char Path[34] = ".\\";         // image directory, ending in a backslash or a drive colon
    int16_t Desired_baud_rate = 0; // rate code 0-4, 0 automatic
    int16_t Actual_baud_rate = 3;  // rate code 1-4 last used
    int16_t Com_port = 0;          // 0 COM1, 1 COM2
    char File_filter[13] = "*.";
    int32_t Imaging_time = 100; // hundredths of a second
    int16_t Focus_line_start = 41;
    int16_t Focus_pixel_start = 48;
    int16_t Track_line_start = 67;
    int16_t Track_pixel_start = 80;
    int16_t Focus_frame_mode = 0;
    int16_t Focus_delay = 1;
    int16_t Focus_contrast = 0;
    int16_t Focus_zoom = 1;
    int16_t Contrast_background = 0;
    int16_t Contrast_range = 255;
    int16_t Auto_contrast = 1;
    int16_t Smoothing = 1;
    int16_t Negative = 0;
    int16_t Grey_scale = 1;
    int16_t Photo_mode = 0;
    float Aspect_ratio = 1.0f;
    int16_t Video_card = 0;
    int16_t Color_display = 0;
    int16_t Grab_display = 0;
    int16_t Grab_contrast = 1;
    int16_t Grab_delay = 0;
    int16_t X_plus_Hyster = 0;
    int16_t X_plus_Speed = 100;
    int16_t X_minus_Hyster = 0;
    int16_t X_minus_Speed = 100;
    int16_t Y_plus_Hyster = 0;
    int16_t Y_plus_Speed = 100;
    int16_t Y_minus_Hyster = 0;
    int16_t Y_minus_Speed = 100;
    int16_t X_Min = 48;
    int16_t X_Max = 144;
    int16_t Y_Center = 83;
    int16_t X_Dir = 0;
    int16_t Y_Dir = 0;
    int16_t Period = 60;
    int16_t Mode = 0;
    int16_t Box_Size = 1;
    int16_t Move_Dir = 0;
    int16_t Move_Time = 500;
    int16_t Max_move = 800;
    int16_t Error_diam = 9;
    int16_t Show_accum_mode = 1;
    int16_t Dead_time = 0;
    int16_t Min_move = 0;
    float Aggressiveness = 1.0f;
    int16_t Average_count = 1;
};

// The power-on values, copied whole to reset the record.
inline constexpr Settings SETTINGS_DEFAULTS = {};

extern Settings settings;
