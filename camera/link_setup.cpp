#include "camera/link_setup.h"

// Minimal form until the camera link is built.
void establish_link() {}
