#include "camera/camera_host.h"

CameraHost camera_host = {};

void camera_alert(const char* text) {
    if (camera_host.alert != nullptr) {
        camera_host.alert(text);
    }
}

void camera_error_message(const char* text) {
    if (camera_host.error != nullptr) {
        camera_host.error(text);
    }
}

void camera_progress_open(const char* text) {
    if (camera_host.progress_open != nullptr) {
        camera_host.progress_open(text);
    }
}

void camera_progress_print(const char* text, int x, int y) {
    if (camera_host.progress_print != nullptr) {
        camera_host.progress_print(text, x, y);
    }
}

void camera_progress_close(int no_wait) {
    if (camera_host.progress_close != nullptr) {
        camera_host.progress_close(no_wait);
    }
}

void camera_status(const char* text) {
    if (camera_host.status != nullptr) {
        camera_host.status(text);
    }
}
