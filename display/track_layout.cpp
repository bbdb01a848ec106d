#include "display/track_layout.h"

TrackLayout track_layout;
