// A picture of a guiding run: the X and Y errors against time with the cycles that lost the
// star marked, the relay pulses below them, and the RMS errors in the title.
#pragma once

#include "platform/graphics_picture.h"
#include "tools/guidelog/guide_run.h"

#include <string>

inline constexpr int PLOT_WIDTH = 960;
inline constexpr int PLOT_HEIGHT = 600;

// name: what the title calls the run (the log's file name).
void plot_run(const GuideRun& run, const GuideStats& stats, const std::string& name,
              ScreenPicture& picture);

// Where the plot puts its panels, for a reader of the picture.
struct PlotArea {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    double low = 0.0; // value at the bottom and the top
    double high = 0.0;
};
PlotArea plot_error_area(const GuideRun& run);
PlotArea plot_pulse_area(const GuideRun& run);

inline constexpr uint32_t PLOT_X_COLOUR = 0x1f5fbf;
inline constexpr uint32_t PLOT_Y_COLOUR = 0xd0501a;
inline constexpr uint32_t PLOT_LOST_COLOUR = 0xf0c0c0;
