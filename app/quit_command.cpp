#include "app/features.h"
#include "app/unsaved_image.h"

void quit_command() {
    if (unsaved_image_may_go()) {
        app.quit_requested = 1;
    }
}
