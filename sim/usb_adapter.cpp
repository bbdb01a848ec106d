#include "sim/usb_adapter.h"

#include <climits>

namespace kv9sim {

namespace {

void pass_on(UsbAdapter& adapter, std::vector<uint8_t>& out) {
    out.insert(out.end(), adapter.held.begin(), adapter.held.end());
    adapter.held.clear();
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
        pass_on(adapter, out);
}

void adapter_advance(UsbAdapter& adapter, int64_t now_us, std::vector<uint8_t>& out) {
    if (!adapter.held.empty() && now_us >= adapter_release_us(adapter))
        pass_on(adapter, out);
}

int64_t adapter_release_us(const UsbAdapter& adapter) {
    return adapter.held.empty() ? INT64_MAX : adapter.first_held_us + adapter.latency_us;
}

} // namespace kv9sim
