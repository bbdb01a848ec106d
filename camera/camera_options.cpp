#include "camera/camera_options.h"

int16_t camera_antiblooming = 0;
int16_t camera_dark_subtract = 0;
int16_t camera_baseline = 0;
int16_t camera_gain = 0;
int16_t camera_dark_frame = 0;

void reset_camera_options() {
    camera_baseline = 0;
    camera_gain = 0;
    camera_dark_subtract = 0;
    camera_antiblooming = 0;
    camera_dark_frame = 0;
}
