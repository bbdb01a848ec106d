/*
 * Holds waiting keys in one ring buffer shared by the whole program and hands them out code by
 * code. Front ends push keys in; the reading functions pump the front end when the queue has
 * nothing to give. An extended key takes two reads, and between them its scan code sits in
 * pending_scan, which is served before the ring. None of this takes a lock.
 */
#include "platform/keyboard.h"

#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/textscreen.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

struct KeyWord {
    uint8_t ascii = 0;
    uint8_t scan = 0;
};

constexpr int QUEUE_SIZE = 64;

struct KeyQueue {
    KeyWord keys[QUEUE_SIZE] = {};
    int head = 0;
    int count = 0;
    // The scan code still to be read after an extended key's 0 was taken.
    int pending_scan = -1;
};

KeyQueue queue = {};

// Indexed by letter from A to Z; the values follow the keyboard's layout and so are not in order.
constexpr uint8_t LETTER_SCANS[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                      0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                      0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

} // namespace

uint8_t letter_scan_code(char letter) {
    const int up = std::toupper(static_cast<unsigned char>(letter));
    if (up < 'A' || up > 'Z') {
        return 0;
    }
    return LETTER_SCANS[up - 'A'];
}

void kbd_push(uint8_t ascii, uint8_t scan) {
    if (queue.count == QUEUE_SIZE) {
        con_bell();
        return;
    }
    // The free slot wraps round: with head 60 and 10 keys waiting, the new key goes to slot 70 %
    // 64 = 6.
    queue.keys[(queue.head + queue.count) % QUEUE_SIZE] = {ascii, scan};
    ++queue.count;
}

void kbd_push_extended(uint8_t scan) { kbd_push(0, scan); }

bool kbd_hit() {
    if (queue.pending_scan < 0 && queue.count == 0) {
        frontend_pump(0, false);
    }
    return queue.pending_scan >= 0 || queue.count > 0;
}

int kbd_peek() {
    if (!kbd_hit()) {
        return -1;
    }
    if (queue.pending_scan >= 0) {
        return queue.pending_scan;
    }
    return queue.keys[queue.head].ascii;
}

int kbd_read() {
    // A pump may return without a key, so the queue is tested again each time round. Presenting
    // first shows the user the current screen before the wait.
    while (queue.pending_scan < 0 && queue.count == 0) {
        if (frontend_active() == nullptr) {
            // Only a test can get here: it asked for a key it never queued.
            std::fprintf(stderr, "kbd_read: no key queued and no front end to wait on\n");
            std::abort();
        }
        frontend_present();
        frontend_pump(1000, true);
    }
    if (queue.pending_scan >= 0) {
        const int scan = queue.pending_scan;
        queue.pending_scan = -1;
        return scan;
    }
    const KeyWord key = queue.keys[queue.head];
    queue.head = (queue.head + 1) % QUEUE_SIZE;
    --queue.count;
    // Up, stored as {0, 72}, is read as 0 now and as 72 by the next call.
    if (key.ascii == 0) {
        queue.pending_scan = key.scan;
    }
    return key.ascii;
}

bool kbd_keep_only(uint8_t ascii) {
    frontend_pump(0, false);
    for (int i = 0; i < queue.count; ++i) {
        // Must be a copy, because clearing the queue overwrites the slot; the clearing also sets
        // pending_scan back to -1.
        const KeyWord key = queue.keys[(queue.head + i) % QUEUE_SIZE];
        if (key.ascii == ascii) {
            queue = {};
            queue.keys[0] = key;
            queue.count = 1;
            return true;
        }
    }
    return false;
}

bool kbd_wait(uint32_t timeout_ms) {
    if (kbd_hit()) {
        return true;
    }
    frontend_present();
    const uint64_t start = plat_now_us();
    while (queue.pending_scan < 0 && queue.count == 0) {
        const uint64_t elapsed_ms = (plat_now_us() - start) / 1000;
        // A time-out of 0 ends here at once, after the screen has been presented.
        if (elapsed_ms >= timeout_ms) {
            return false;
        }
        frontend_pump(static_cast<uint32_t>(timeout_ms - elapsed_ms), true);
        if (plat_fake_clock_active() && queue.count == 0) {
            // Skips the fake clock over the rest of the time-out, so that the next pass ends the
            // wait.
            plat_fake_advance_us(static_cast<uint64_t>(timeout_ms - elapsed_ms) * 1000);
        }
    }
    return true;
}

bool kbd_sleep_us(uint64_t us) {
    // Only growth beyond this number ends the sleep, so keys already waiting do not cut it short.
    const int before = kbd_queued();
    const uint64_t start = plat_now_us();
    for (;;) {
        const uint64_t elapsed = plat_now_us() - start;
        if (elapsed >= us) {
            return false;
        }
        // For 2500 us left, the front end is pumped for 2 ms; if that takes its full time, the
        // last 500 us are slept directly.
        const uint64_t left_us = us - elapsed;
        // The front end waits with a millisecond time-out (the fake clock passes at once);
        // a remainder below one millisecond is slept without it.
        if (left_us >= 1000 && !plat_fake_clock_active()) {
            frontend_pump(static_cast<uint32_t>(left_us / 1000), false);
        } else {
            plat_sleep_us(left_us);
        }
        if (kbd_queued() > before) {
            return true;
        }
    }
}

void kbd_reset() { queue = {}; }

// A half-read extended key still counts as one key.
int kbd_queued() { return queue.count + (queue.pending_scan >= 0 ? 1 : 0); }
