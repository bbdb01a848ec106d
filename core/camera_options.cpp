#include "core/camera_options.h"

CameraOptions camera_options = CAMERA_OPTIONS_DEFAULTS;

void reset_camera_options() { camera_options = CAMERA_OPTIONS_DEFAULTS; }
