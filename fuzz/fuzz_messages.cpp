// libFuzzer entry for the online match's readers: any bytes a socket may
// carry, as a message from a device, as one from the server and as a stored
// event. Besides not crashing, whatever a reader accepts must read back the
// same after its own encoder wrote it.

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

void clientRoundTrip(std::string_view text) {
    const pucklane::net::ClientRead r = pucklane::net::readClientMessage(text);
    if (!r.message) {
        if (r.error.code.empty()) __builtin_trap();  // a refusal always says why
        return;
    }
    const ClientMessage& m = *r.message;
    if (m.kind != ClientMessage::Kind::Launch) return;
    const std::string again =
        pucklane::net::launchMessage(m.seq, m.puck, m.from, m.velocity, m.restDigest);
    const pucklane::net::ClientRead back = pucklane::net::readClientMessage(again);
    if (!back.message || back.message->seq != m.seq || back.message->puck != m.puck ||
        !samePoint(back.message->from, m.from) || !samePoint(back.message->velocity, m.velocity) ||
        back.message->restDigest != m.restDigest) {
        __builtin_trap();
    }
}

void eventRoundTrip(std::string_view text) {
    const auto e = pucklane::net::readEvent(text);
    if (!e) return;
    const std::string body = pucklane::net::eventBody(*e);
    const auto back = pucklane::net::readEvent(body);
    if (!back || pucklane::net::eventBody(*back) != body) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    clientRoundTrip(text);
    eventRoundTrip(text);
    (void)pucklane::net::readServerMessage(text);
    (void)pucklane::net::readServerMessage(text, pucklane::net::RoomSettings{});
    return 0;
}
