#include "camera/serial_port.h"

// Minimal forms until the camera link is built.
void open_camera_port() {}
void close_camera_port() {}
