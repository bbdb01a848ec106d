// A question that the user answers with Y or N before the program goes on.
#pragma once

// Rings the bell and shows the question in a "Warning" box, with the cursor after it.
// Returns 1 when the user presses Y; N, Enter and Esc answer no (No is the default), and
// any other key rings the bell and leaves the question up. Keys typed before the box came
// up are discarded, so that none answers a question not yet seen. The screen under the box
// is restored.
int ask_yes_no(const char* question);
