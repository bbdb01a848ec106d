#include "app/features.h"
#include "textui/unsaved_image.h"

void quit_command() {
    if (unsaved_image_may_go()) {
        app.quit_requested = 1;
    }
}
