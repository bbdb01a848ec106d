// The keys of focus mode.
#pragma once

// Handles at most one waiting key, then a telescope nudge still pending. 1 when focus mode
// is to end (Esc, or Enter placing the AutoTrack box), else 0.
int focus_poll_key();
