// The small status box of the Scanning display that names the guiding step under way
// (" BACK ", " CENT ", " ERRS ", " CORR "). The engine names each step in the Scanning mode;
// the Scanning loop's text display draws the box.
#pragma once

inline constexpr const char* SCAN_STEP_BACKGROUND = " BACK ";
inline constexpr const char* SCAN_STEP_CENTROID = " CENT ";
inline constexpr const char* SCAN_STEP_ERRORS = " ERRS ";
inline constexpr const char* SCAN_STEP_CORRECTIONS = " CORR ";

void show_scan_step(const char* name);
