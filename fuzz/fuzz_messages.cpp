// libFuzzer entry for the online match's message reader: any bytes a socket
// may carry. Besides not crashing, a message the reader accepts must read
// back the same after the device's own encoder wrote it.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "net/Protocol.h"

namespace {

using pucklane::net::ClientMessage;

bool samePoint(pucklane::BoardPoint a, pucklane::BoardPoint b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const pucklane::net::ClientRead r = pucklane::net::readClientMessage(text);
    (void)pucklane::net::readServerMessage(text);
    if (!r.message) {
        if (r.error.code.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    const ClientMessage& m = *r.message;
    std::string again;
    if (m.kind == ClientMessage::Kind::Launch) {
        again = pucklane::net::launchMessage(m.seq, m.puck, m.from, m.velocity);
    } else if (m.kind == ClientMessage::Kind::Rest) {
        again = pucklane::net::restMessage(m.seq, m.puck, m.ticks, m.pucks);
    } else {
        return 0;
    }
    const pucklane::net::ClientRead back = pucklane::net::readClientMessage(again);
    if (!back.message || back.message->seq != m.seq || back.message->puck != m.puck ||
        !samePoint(back.message->from, m.from) || !samePoint(back.message->velocity, m.velocity) ||
        back.message->ticks != m.ticks) {
        __builtin_trap();
    }
    for (std::size_t i = 0; i < m.pucks.size(); ++i) {
        const auto& a = m.pucks[i];
        const auto& b = back.message->pucks[i];
        if (std::memcmp(&a.x, &b.x, sizeof a.x) != 0 || std::memcmp(&a.y, &b.y, sizeof a.y) != 0 ||
            a.status != b.status) {
            __builtin_trap();
        }
    }
    return 0;
}
