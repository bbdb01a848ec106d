#include "sim/usb_adapter.h"

#include <algorithm>
#include <climits>

namespace kv9sim {

namespace {

void pass_on(UsbAdapter& adapter, int64_t at_us, std::vector<uint8_t>& out) {
    out.insert(out.end(), adapter.held.begin(), adapter.held.end());
    adapter.held.clear();
    adapter.last_packet_us = at_us;
}

} // namespace

void adapter_receive(UsbAdapter& adapter, uint8_t byte, int64_t at_us, std::vector<uint8_t>& out) {
    if (adapter.latency_us <= 0) {
        out.push_back(byte);
        return;
    }
    adapter_advance(adapter, at_us, out);
    if (adapter.held.empty())
        adapter.first_held_us = at_us;
    adapter.held.push_back(byte);
    if (adapter.held.size() >= ADAPTER_PACKET_BYTES)
        pass_on(adapter, at_us, out);
}

void adapter_advance(UsbAdapter& adapter, int64_t now_us, std::vector<uint8_t>& out) {
    const int64_t release_us = adapter_release_us(adapter);
    if (!adapter.held.empty() && now_us >= release_us)
        pass_on(adapter, release_us, out);
}

int64_t adapter_release_us(const UsbAdapter& adapter) {
    if (adapter.held.empty())
        return INT64_MAX;
    // The periods the timer has run since the last packet when the first byte came, the
    // status packets of a quiet line among them; the bytes go when the one running ends.
    const int64_t since_us = adapter.first_held_us - adapter.last_packet_us;
    const int64_t periods =
        std::max<int64_t>(1, (since_us + adapter.latency_us - 1) / adapter.latency_us);
    return adapter.last_packet_us + periods * adapter.latency_us;
}

} // namespace kv9sim
