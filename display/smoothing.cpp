// 3 x 3 smoothing of one row: the kernel 1 2 1 / 2 4 2 / 1 2 1 over 16, rounded, with the
// missing column at either end replaced by the edge column itself (weights 3 6 3 / 1 2 1).
#include "display/render.h"

void smooth_row(const uint8_t* q, const uint8_t* p, const uint8_t* r, int count, uint8_t* out) {
    if (count < 2) {
        for (int i = 0; i < count; ++i) {
            out[i] = p[i];
        }
        return;
    }
    auto column = [&](int i) { return q[i] + 2 * p[i] + r[i]; };
    out[0] = static_cast<uint8_t>((3 * column(0) + column(1) + 8) >> 4);
    int left = column(0);
    int middle = column(1);
    for (int i = 1; i < count - 1; ++i) {
        const int right = column(i + 1);
        out[i] = static_cast<uint8_t>((left + 2 * middle + right + 8) >> 4);
        left = middle;
        middle = right;
    }
    const int last = count - 1;
    out[last] = static_cast<uint8_t>((column(last - 1) + 3 * column(last) + 8) >> 4);
}
