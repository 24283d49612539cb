#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "net/RoomName.h"

namespace pucklane {

// Room names, servers and invite links as people see, type and paste them.
// A room name is 10 characters of an alphabet without look-alikes
// (no 0/o, 1/i/l); it is shown in groups that read aloud, k7m2-9xqa-pz.
// A server is its base address, "http://host:port" or "https://host" with
// no path; an invite is the page's address with the room after "#join=".
namespace InviteLink {

// The room name's rules are the protocol's (net/RoomName.h).
inline constexpr std::string_view kRoomAlphabet = net::kRoomAlphabet;
inline constexpr std::size_t kRoomLength = net::kRoomNameLength;

// The room as typed or read: case, spaces and dashes don't matter.
std::optional<std::string> parseRoomName(std::string_view typed);
// "k7m2-9xqa-pz" for "k7m29xqapz"; anything else comes back as it is.
std::string formatRoomName(const std::string& room);

// A server address as given on a command line or taken from a link:
// http(s)://, ws(s):// (the same server) or a bare host[:port], which means
// http. Gives the base address, lower-case scheme and host, default ports
// left out; nothing for anything else (a user name, a bad port, spaces).
std::optional<std::string> parseServer(std::string_view url);
bool isSecure(const std::string& server);

// https://HOST/#join=ROOM, grouped so that it reads aloud in a message.
std::string link(const std::string& server, const std::string& room);

struct Invite {
    std::string server;  // empty for a bare room name
    std::string room;
};
// A pasted link (any path before the "#join=", so the page's own address
// works) or a typed room name.
std::optional<Invite> parse(std::string_view text);

// The room in a page address's fragment ("#join=ROOM"), for the page.
std::optional<std::string> roomInFragment(std::string_view fragment);

// https://HOST/#watch=ROOM: the match to follow, read-only.
std::string watchLink(const std::string& server, const std::string& room);
// The room of a "#watch=ROOM" fragment.
std::optional<std::string> watchedRoomInFragment(std::string_view fragment);
// A whole watch link: the server and the room.
std::optional<Invite> parseWatch(std::string_view text);
// The room a "#play=ROOM" fragment opens (a seat this device holds there).
std::optional<std::string> playedRoomInFragment(std::string_view fragment);

}  // namespace InviteLink

}  // namespace pucklane
