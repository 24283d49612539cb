#include <gtest/gtest.h>

#include "net/InviteLink.h"

namespace pucklane {
namespace {

using namespace InviteLink;

TEST(InviteLinkTest, RoomNamesAsTypedAndShown) {
    struct Case {
        const char* typed;
        const char* room;  // null: refused
    };
    const Case cases[] = {
        {"k7m29xqapz", "k7m29xqapz"},
        {"k7m2-9xqa-pz", "k7m29xqapz"},
        {"  K7M2 9XQA PZ ", "k7m29xqapz"},
        {"k7m2-9xqa-p", nullptr},    // short
        {"k7m2-9xqa-pzz", nullptr},  // long
        {"k7m2-9xqa-p0", nullptr},   // 0, 1, i, l, o are not in rooms
        {"k7m2-9xqa-pi", nullptr},
        {"k7m2/9xqa-pz", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::optional<std::string> room = parseRoomName(c.typed);
        ASSERT_EQ(room.has_value(), c.room != nullptr);
        if (room) {
            EXPECT_EQ(*room, c.room);
        }
    }
    EXPECT_EQ(formatRoomName("k7m29xqapz"), "k7m2-9xqa-pz");
    EXPECT_EQ(formatRoomName("short"), "short");
}

TEST(InviteLinkTest, ServersAsGiven) {
    struct Case {
        const char* given;
        const char* server;  // null: refused
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"ws://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"WSS://Play.Example.org", "https://play.example.org"},
        {"https://play.example.org:443/index.html", "https://play.example.org"},
        {"http://host:80", "http://host"},
        {"host:9000", "http://host:9000"},
        {"[::1]:8080", "http://[::1]:8080"},
        {"http://[::1]", "http://[::1]"},
        {"http://host:0", nullptr},
        {"http://host:65536", nullptr},
        {"http://host:", nullptr},
        {"http://host:8o", nullptr},
        {"http://user@host", nullptr},
        {"http://ho st", nullptr},
        {"ftp://host", nullptr},
        {"http://", nullptr},
        {"http://[::1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const std::optional<std::string> server = parseServer(c.given);
        ASSERT_EQ(server.has_value(), c.server != nullptr);
        if (server) {
            EXPECT_EQ(*server, c.server);
        }
    }
    EXPECT_TRUE(isSecure("https://a"));
    EXPECT_FALSE(isSecure("http://a"));
}

TEST(InviteLinkTest, LinksMadeAndPasted) {
    EXPECT_EQ(link("https://play.example.org", "k7m29xqapz"),
              "https://play.example.org/#join=k7m2-9xqa-pz");
    struct Case {
        const char* pasted;
        const char* server;  // "" for a bare room; null: refused
        const char* room;
    };
    const Case cases[] = {
        {"https://play.example.org/#join=k7m2-9xqa-pz", "https://play.example.org", "k7m29xqapz"},
        {" http://10.0.0.2:8080/index.html#join=K7M29XQAPZ\n", "http://10.0.0.2:8080",
         "k7m29xqapz"},
        {"http://h:1/#x=1&join=k7m29xqapz", "http://h:1", "k7m29xqapz"},
        {"k7m2-9xqa-pz", "", "k7m29xqapz"},
        {"http://h/#join=k7m2", nullptr, nullptr},
        {"http://h/#play", nullptr, nullptr},
        {"http://h/", nullptr, nullptr},
        {"mailto:x#join=k7m29xqapz", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted);
        const std::optional<Invite> invite = parse(c.pasted);
        ASSERT_EQ(invite.has_value(), c.server != nullptr);
        if (!invite) continue;
        EXPECT_EQ(invite->server, c.server);
        EXPECT_EQ(invite->room, c.room);
    }
    EXPECT_EQ(roomInFragment("#join=k7m2-9xqa-pz"), std::optional<std::string>("k7m29xqapz"));
    EXPECT_EQ(roomInFragment(""), std::nullopt);
}

TEST(InviteLinkTest, WatchAndPlayLinks) {
    EXPECT_EQ(watchLink("https://h.org", "k7m29xqapz"), "https://h.org/#watch=k7m2-9xqa-pz");
    const std::optional<Invite> watched = parseWatch(" https://h.org/#watch=k7m2-9xqa-pz ");
    ASSERT_TRUE(watched);
    EXPECT_EQ(watched->server, "https://h.org");
    EXPECT_EQ(watched->room, "k7m29xqapz");
    EXPECT_FALSE(parseWatch("https://h.org/#join=k7m29xqapz"));  // an invite is no watch link
    EXPECT_FALSE(parseWatch("k7m29xqapz"));
    EXPECT_FALSE(parseWatch("https://h.org/#watch=k7m2"));
    EXPECT_EQ(watchedRoomInFragment("#watch=k7m29xqapz"), std::optional<std::string>("k7m29xqapz"));
    EXPECT_EQ(roomInFragment("#watch=k7m29xqapz"), std::nullopt);
    EXPECT_EQ(playedRoomInFragment("#play=k7m29xqapz"), std::optional<std::string>("k7m29xqapz"));
}

}  // namespace
}  // namespace pucklane
