#include "tracking/track_display.h"

TrackState track;
TrackLayout track_layout;
