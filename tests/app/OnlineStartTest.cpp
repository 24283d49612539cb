#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "HeadlessApplication.h"
#include "app/LaunchOptions.h"
#include "app/OnlinePlace.h"
#include "app/OnlinePlay.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/TextField.h"
#include "platform/Window.h"
#include "tests/record/TempDir.h"
#include "views/FriendPanel.h"

namespace pucklane {
namespace {

// Puts a program name in front, since the parser expects a whole argv and does not treat its first
// entry as an option. The vector is taken by value, so the caller's list stays as it was.
LaunchOptions parse(std::vector<const char*> args) {
    args.insert(args.begin(), "pucklane");
    return LaunchOptions::parse(static_cast<int>(args.size()), args.data());
}

TEST(LaunchOptionsTest, ServerAndJoinFromTheCommandLine) {
    LaunchOptions o = parse({});
    EXPECT_TRUE(o.error.empty());
    EXPECT_FALSE(o.server || o.join);

    o = parse({"--join", "http://127.0.0.1:8080/#join=k7m2-9xqa-pz"});
    ASSERT_TRUE(o.join) << o.error;
    EXPECT_EQ(o.join->server, "http://127.0.0.1:8080");
    EXPECT_EQ(o.join->room, "k7m29xqapz");

    // A room name alone takes the server given beside it, in either order.
    o = parse({"--join=k7m29xqapz", "--server", "ws://10.0.0.5:9000"});
    ASSERT_TRUE(o.join && o.server) << o.error;
    EXPECT_EQ(*o.server, "http://10.0.0.5:9000");
    EXPECT_EQ(o.join->server, "http://10.0.0.5:9000");

    o = parse({"--watch", "https://play.example.org/#watch=k7m29xqapz"});
    ASSERT_TRUE(o.watch) << o.error;
    EXPECT_EQ(o.watch->server, "https://play.example.org");
    EXPECT_EQ(o.watch->room, "k7m29xqapz");
    EXPECT_FALSE(o.join);

    struct Bad {
        std::vector<const char*> args;
        const char* says;
    };
    const Bad bad[] = {
        {{"--join"}, "--join needs a value"},
        {{"--server", "ftp://x"}, "--server: not a server address"},
        {{"--join", "http://h/#join=nope"}, "--join: not an invite link"},
        {{"--watch", "http://h/#join=k7m29xqapz"}, "--watch: not a watch link"},
        {{"--watch"}, "--watch needs a value"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
    };
    for (const Bad& b : bad) {
        o = parse(b.args);
        EXPECT_EQ(o.error.rfind(b.says, 0), 0u) << o.error;
    }
}

TEST(OnlineLinkTest, ALinkThatCantBeJoinedSaysWhy) {
    struct Case {
        const char* fragment;
        const char* says;  // empty: joinable, or no join at all
    };
    const Case cases[] = {
        {"#join=k7m2-9xqa-pz", ""},
        {"#replay=k7m29xqapz", ""},
        {"", ""},
        {"#join=hello", "This invite link's room is not a room name"},
        {"#join=", "This invite link names no room."},
        {"#join=k7m2-9xq", "This invite link is cut short: its room name has 7 of its 10 letters."},
        {"#x=1&JOIN=k7m2", "This invite link is cut short: its room name has 4 of its 10"},
    };
    for (const Case& c : cases) {
        const std::string why = OnlinePlay::whyNotJoinable(c.fragment);
        if (*c.says == '\0') {
            EXPECT_EQ(why, "") << c.fragment;
        } else {
            EXPECT_EQ(why.rfind(c.says, 0), 0u) << c.fragment << ": " << why;
            EXPECT_NE(why.find("Ask your friend"), std::string::npos) << why;
        }
    }  // The Join field's example is no room anyone could be sent to.
    FriendPanel panel(Rect(0, 0, 320, 460), {}, FriendPanel::Sending::Copy);
    EXPECT_FALSE(InviteLink::parse(panel.joinField()->placeholder()));
}

TEST(OnlinePlaceTest, RemembersTheServerAndTheSeatBesideTheSavedGame) {
    TempDir dir;
    OnlinePlace place(dir.path());
    EXPECT_FALSE(place.server());
    EXPECT_FALSE(place.seat());

    ASSERT_TRUE(place.rememberServer("http://127.0.0.1:8080"));
    EXPECT_EQ(place.server(), std::optional<std::string>("http://127.0.0.1:8080"));
    const OnlinePlace::Seat seat{"http://127.0.0.1:8080", "k7m29xqapz", 1,
                                 "0123456789abcdef0123456789abcdef", 1234};
    ASSERT_TRUE(place.rememberSeat(seat));
    // The token is the seat: the file is this user's alone.
    struct stat st {};
    ASSERT_EQ(::stat(place.seatPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::optional<OnlinePlace::Seat> back = OnlinePlace(dir.path()).seat();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->server, seat.server);
    EXPECT_EQ(back->room, seat.room);
    EXPECT_EQ(back->side, 1);
    EXPECT_EQ(back->token, seat.token);
    EXPECT_EQ(back->seen, 1234);
    place.forgetSeat();
    EXPECT_FALSE(place.seat());
    EXPECT_TRUE(place.server());  // the server stays known

    // Files that are not ours are not used.
    const auto write = [&](const std::string& path, const std::string& text) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    };
    for (const std::string& text :
         {std::string("http://h\nk7m29xqapz\ngreen\ntoken\n"),
          std::string("http://h\nnot-a-room\nblue\ntoken\n"),
          std::string("http://h\nk7m29xqapz\nblue\nto ken\n"),
          std::string("http://h\nk7m29xqapz\nblue\n") + std::string(2000, 'a')}) {
        write(place.seatPath(), text);
        EXPECT_FALSE(place.seat()) << text.substr(0, 60);
    }
    // A seat kept before the last event was: all events are asked for.
    write(place.seatPath(), "http://h\nk7m29xqapz\nblue\ntoken\n");
    ASSERT_TRUE(place.seat());
    EXPECT_EQ(place.seat()->seen, 0);
    write(place.serverPath(), "not a server at all\n");
    EXPECT_FALSE(place.server());
}

TEST(OnlineServerChoiceTest, TheServerComesFromTheCommandLineTheLinkOrMemory) {
    TempDir dir;
    std::unique_ptr<Application> app = test::makeHeadlessApplication();
    ASSERT_TRUE(app->isReady());
    View& screen = *app->window().addSubview(std::make_unique<View>(Rect(0, 0, 320, 460)));
    {
        // None: the panel says what to do, and Invite is not offered.
        OnlinePlay online(*app, dir.path(), {});
        EXPECT_EQ(online.server(), "");
        online.openPanel(screen);
        ASSERT_NE(online.panel(), nullptr);
        EXPECT_TRUE(online.panel()->inviteButton()->isHidden());
        online.join({"", "k7m29xqapz"});  // a room, but on which server?
        EXPECT_NE(online.panel()->note().find("whole invite link"), std::string::npos);
        std::unique_ptr<View> gone = online.panel()->removeFromSuperview();
    }
    {
        OnlinePlay online(*app, dir.path(),
                          {std::string("http://10.0.0.2:8080"), std::nullopt, {}, {}, {}});
        EXPECT_EQ(online.server(), "http://10.0.0.2:8080");
    }
    EXPECT_EQ(OnlinePlay(*app, dir.path(), {}).server(), "http://10.0.0.2:8080");  // remembered
    {
        // A link's host is the server from then on.
        OnlinePlay online(
            *app, dir.path(),
            {std::nullopt, InviteLink::Invite{"http://10.0.0.9:8080", "k7m29xqapz"}, {}, {}, {}});
        EXPECT_EQ(online.server(), "http://10.0.0.9:8080");
    }
    OnlinePlay online(*app, dir.path(), {});
    EXPECT_EQ(online.server(), "http://10.0.0.9:8080");
    online.openPanel(screen);
    EXPECT_FALSE(online.panel()->inviteButton()->isHidden());
}

}  // namespace
}  // namespace pucklane
