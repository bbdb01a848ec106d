// ASTRIVEL: imaging and autoguiding with the KV-9 camera.
#include "app/program.h"
#include "platform/frontend.h"

#include <cstdio>

int main() {
    if (!frontend_start()) {
        return 1;
    }
    return astrivel_main();
}
