#include "tracking/track_box.h"

TrackState track_state = {};
