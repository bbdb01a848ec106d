#include "tracking/track_display.h"

TrackLayout track_layout;
