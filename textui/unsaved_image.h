// Quit, Focus, Load and the Tracking menu's Go throw the image in memory away: while it is not
// saved, they ask first.
#pragma once

// True when the image in memory may go: none is there, it is saved as it stands, or the
// user answers yes to "The image has not been saved. Go on? Y/N" (No by default).
bool unsaved_image_may_go();
