#include "app/guide_server_glue.h"

CalibrationProgress guide_server_calibration_step(bool start) {
    (void)start;
    return {CalibrationState::failed,
            "No calibration: calibrate from the Tracking menu, or enter the correction speeds "
            "in its Correction Speeds form"};
}
