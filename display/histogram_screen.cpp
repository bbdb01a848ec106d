#include "display/render.h"

// The histogram screen is drawn by the image-parameters code; until it is built the
// histogram is only computed.
void show_histogram_screen() {}
