// The first three commands of the menu bar (declared in app/features.h): Grab takes and
// downloads an image, Focus enters focus mode, Display shows the image in memory or its
// histogram. Each shows its form first; a cancelled form stores nothing and runs nothing.
#pragma once

#include "app/features.h"

// The delay before a grab's exposure (Settings.Grab_delay seconds) with its beeps; a key
// ends it at once and is taken.
void run_exposure_delay();
