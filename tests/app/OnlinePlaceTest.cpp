#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/OnlinePlace.h"
#include "tests/record/TempDir.h"

namespace pucklane {
namespace {

OnlinePlace::Seat seat(const std::string& room, int side, std::int64_t since, int toThrow) {
    OnlinePlace::Seat s;
    s.server = "wss://play.example.org";
    s.room = room;
    s.side = side;
    s.token = "0123456789abcdef0123456789abcdef";
    s.since = since;
    s.toThrow = toThrow;
    return s;
}

std::vector<std::string> rooms(const std::vector<OnlinePlace::Seat>& seats) {
    std::vector<std::string> out;
    for (const OnlinePlace::Seat& s : seats) out.push_back(s.room);
    return out;
}

// Three matches in different states: the friend's turn (with a limit), this
// seat's turn, and one over. This seat's turn lists first, then the newest.
TEST(OnlinePlaceTest, ListsEverySeatYourTurnFirstThenNewestAcrossARestart) {
    TempDir dir;
    {
        OnlinePlace place(dir.path());
        OnlinePlace::Seat waiting = seat("abcdefghjk", 0, 300, 1);
        waiting.blueTotal = 5;
        waiting.redTotal = 3;
        waiting.lastMove = 290;
        waiting.deadline = 86'400'000;
        ASSERT_TRUE(place.keepSeat(waiting));
        ASSERT_TRUE(place.keepSeat(seat("mnpqrstuvw", 1, 100, 1)));  // Red, Red to throw
        ASSERT_TRUE(place.keepSeat(seat("23456789ab", 0, 200, -1)));
    }
    OnlinePlace again(dir.path());
    const std::vector<OnlinePlace::Seat> listed = again.seats();
    EXPECT_EQ(rooms(listed), (std::vector<std::string>{"mnpqrstuvw", "abcdefghjk", "23456789ab"}));
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[1].blueTotal, 5);
    EXPECT_EQ(listed[1].redTotal, 3);
    EXPECT_EQ(listed[1].lastMove, 290);
    EXPECT_EQ(listed[1].deadline, 86'400'000);
    EXPECT_EQ(listed[1].token, "0123456789abcdef0123456789abcdef");

    struct stat st {};
    ASSERT_EQ(stat(again.seatsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // the tokens are the seats
    EXPECT_NE(stat((again.seatsPath() + ".new").c_str(), &st), 0);

    // The friend threw: the same room is replaced in place, and now leads.
    OnlinePlace::Seat moved = listed[1];
    moved.toThrow = 0;
    moved.seen = 9;
    ASSERT_TRUE(again.keepSeat(moved));
    EXPECT_EQ(rooms(again.seats()),
              (std::vector<std::string>{"abcdefghjk", "mnpqrstuvw", "23456789ab"}));
    EXPECT_EQ(again.seats()[0].seen, 9);

    ASSERT_TRUE(again.dropSeat("wss://play.example.org", "mnpqrstuvw"));
    EXPECT_EQ(rooms(again.seats()), (std::vector<std::string>{"abcdefghjk", "23456789ab"}));
}

// Lines that aren't a seat (cut short, a bad token or room, numbers out of
// range, a second copy of a room) are passed over; the good ones stay.
TEST(OnlinePlaceTest, PassesOverLinesThatAreNotASeat) {
    TempDir dir;
    OnlinePlace place(dir.path());
    const std::string good =
        "wss://play.example.org abcdefghjk red 0123456789abcdef0123456789abcdef 4 10 1 2 0 5 0";
    {
        std::ofstream out(place.seatsPath());
        out << "wss://play.example.org abcdefghjk red\n"
            << "wss://play.example.org abcdefghjk red tok$en 4 10 1 2 0 5 0\n"
            << "wss://play.example.org ABCDEFGHJK! red 0123456789abcdef 4 10 1 2 0 5 0\n"
            << "wss://play.example.org mnpqrstuvw blue 0123456789abcdef 4 10 1 2 7 5 0\n"
            << "wss://play.example.org mnpqrstuvw blue 0123456789abcdef -4 10 1 2 0 5 0\n"
            << "ftp://x mnpqrstuvw blue 0123456789abcdef 4 10 1 2 0 5 0\n"
            << good << "\n"
            << good << "\n";
    }
    const std::vector<OnlinePlace::Seat> listed = place.seats();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].room, "abcdefghjk");
    EXPECT_EQ(listed[0].side, 1);
    EXPECT_EQ(listed[0].seen, 4);
}

}  // namespace
}  // namespace pucklane
