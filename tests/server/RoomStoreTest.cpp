// How long the server keeps a shared replay: from when it was shared or
// last opened, also in a file made before openings were kept.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "server/RoomStore.h"

namespace pucklane::server {
namespace {

// Each test works in a temporary directory of its own, so no database exists at path_ until the
// test makes one.
class RoomStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp fills in the X's in place, so the template has to be a writable array.
        char dir[] = "/tmp/pucklane-store-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        path_ = dir_ + "/rooms.db";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
    std::string path_;
};

TEST_F(RoomStoreTest, AReplayIsKeptWhileItIsOpened) {
    RoomStore store;
    std::string error;
    ASSERT_TRUE(store.open(path_, error)) << error;
    ASSERT_TRUE(store.putReplay("aaaaaaaaaa", "{\"a\":1}", 1000));
    ASSERT_TRUE(store.putReplay("bbbbbbbbbb", "{\"b\":2}", 1000));
    // This opening moves the first replay's time from 1000 to 5000, which is what saves it from
    // the cut-off at 3000 below.
    EXPECT_EQ(store.getReplay("aaaaaaaaaa", 5000), "{\"a\":1}");
    EXPECT_EQ(store.getReplay("zzzzzzzzzz", 5000), std::nullopt);

    EXPECT_EQ(store.removeUnopenedReplays(1000), 0);  // shared at 1000: not before it
    EXPECT_EQ(store.removeUnopenedReplays(3000), 1);  // b, never opened
    EXPECT_EQ(store.getReplay("bbbbbbbbbb", 5000), std::nullopt);
    EXPECT_EQ(store.replayCount(), 1);
    // An earlier opening doesn't move the last one back.
    EXPECT_EQ(store.getReplay("aaaaaaaaaa", 4000), "{\"a\":1}");
    // The cut-off is exclusive: 5000 keeps a replay last opened at 5000 and 5001 removes it. Had
    // the reading at 4000 replaced the later time, this call would have returned 1.
    EXPECT_EQ(store.removeUnopenedReplays(5000), 0);
    EXPECT_EQ(store.removeUnopenedReplays(5001), 1);
    EXPECT_EQ(store.replayCount(), 0);
}

TEST_F(RoomStoreTest, AnOlderFilesReplaysCountFromWhenTheyWereShared) {
    {
        // The table is made with plain SQLite and has no column for openings, so open() has to
        // cope with it.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE replays (id TEXT PRIMARY KEY, body TEXT NOT NULL,"
                               " created INTEGER NOT NULL) WITHOUT ROWID;"
                               "INSERT INTO replays VALUES ('cccccccccc', '{\"c\":3}', 2000);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    // The first pass meets the old table, the second the file as the first pass left it. Neither
    // may lose the row or change its time.
    for (int reopen = 0; reopen < 2; ++reopen) {
        RoomStore store;
        std::string error;
        ASSERT_TRUE(store.open(path_, error)) << error;
        EXPECT_EQ(store.replayCount(), 1);
        EXPECT_EQ(store.removeUnopenedReplays(2000), 0);
    }
    RoomStore store;
    std::string error;
    ASSERT_TRUE(store.open(path_, error)) << error;
    // One past the sharing time of 2000 is enough, as the replay was never opened.
    EXPECT_EQ(store.removeUnopenedReplays(2001), 1);
    ASSERT_TRUE(store.putReplay("dddddddddd", "{}", 3000));
    EXPECT_EQ(store.getReplay("dddddddddd", 3000), "{}");
}

}  // namespace
}  // namespace pucklane::server
