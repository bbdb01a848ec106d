#include "core/track_box.h"

TrackState track_state = {};
