// kv9sim: the KV-9 camera, simulated on a pseudo-terminal.
#include <cstdio>

int main() {
    std::fprintf(stderr, "kv9sim: not built yet\n");
    return 1;
}
