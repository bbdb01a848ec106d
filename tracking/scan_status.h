// The small status box of the Scanning display that names the guiding step under way. The
// engine names its own steps (" BACK ", " CENT ", " ERRS ", " CORR ") in the Scanning mode;
// the Scanning loop names the others. Each text is printed over the one before.
#pragma once

inline constexpr const char* SCAN_STEP_EXPOSURE = " EXPO ";
inline constexpr const char* SCAN_STEP_DARK = " DARK ";
inline constexpr const char* SCAN_STEP_PLACE = " PEAK ";
inline constexpr const char* SCAN_STEP_DOWNLOAD = " DOWN ";
inline constexpr const char* SCAN_STEP_BACKGROUND = " BACK ";
inline constexpr const char* SCAN_STEP_CENTROID = " CENT ";
inline constexpr const char* SCAN_STEP_ERRORS = " ERRS ";
inline constexpr const char* SCAN_STEP_DISPLAY = " DISP ";
inline constexpr const char* SCAN_STEP_CORRECTIONS = " CORR ";

// Where the box lies in the info box of the Scanning display.
inline constexpr int SCAN_STEP_X = 43;
inline constexpr int SCAN_STEP_Y = 0;

// Shows the step's name while the Scanning display is up; nothing otherwise.
void show_scan_step(const char* name);
