// The rooms' store: how long a shared replay is kept (from when it was
// shared or last opened, also in a file without the openings' column);
// events read back as they were relayed though most are stored without
// their state (also after events that hold it in their body);
// messages that come together written at once, each before its relay; a
// store that refuses writes; a second server and a damaged file refused.
// The cases the SQLite and the PostgreSQL store share run on both (the
// latter where PUCKLANE_TEST_PG names a cluster: tests/server/pgcluster.py).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/Rules.h"
#include "net/Protocol.h"
#include "server/Metrics.h"
#include "server/Referee.h"
#include "server/SqliteRoomStore.h"
#ifdef PUCKLANE_HAVE_POSTGRES
#include <libpq-fe.h>

#include "server/PostgresRoomStore.h"
#endif

namespace pucklane::server {
namespace {

enum class Backend { Sqlite, Postgres };
void PrintTo(Backend b, std::ostream* os) {
    *os << (b == Backend::Sqlite ? "SQLite" : "PostgreSQL");
}

class RoomStoreTest : public ::testing::Test {
  protected:
    virtual Backend backend() const { return Backend::Sqlite; }
    void SetUp() override {
        char dir[] = "/tmp/pucklane-store-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        path_ = dir_ + "/rooms.db";
        if (backend() == Backend::Postgres) {
            const char* url = std::getenv("PUCKLANE_TEST_PG");
#ifndef PUCKLANE_HAVE_POSTGRES
            url = nullptr;
#endif
            if (url == nullptr || url[0] == '\0') GTEST_SKIP() << "no PostgreSQL cluster";
            url_ = url;
            // Each case on empty tables, made anew by the store.
            ASSERT_TRUE(
                exec("DROP TABLE IF EXISTS clocks, push_subscriptions, server_values, events, "
                     "rooms, replays"));
        }
    }
    void TearDown() override {
        if (mounted_) umount2(mounted_->c_str(), MNT_DETACH);
        std::filesystem::remove_all(dir_);
    }
    std::string location() const {
        return backend() == Backend::Postgres ? url_ : path_;
    }
    std::unique_ptr<RoomStore> makeStore() {
        return RoomStore::forLocation(location());
    }

    // Runs SQL on a connection of the test's own; a query's first number.
    std::int64_t query(const std::string& sql) {
        std::int64_t n = -1;
#ifdef PUCKLANE_HAVE_POSTGRES
        if (backend() == Backend::Postgres) {
            PGconn* c = PQconnectdb(url_.c_str());
            PQsetNoticeProcessor(
                c, [](void*, const char*) {}, nullptr);
            PGresult* r = PQexec(c, sql.c_str());
            if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) {
                n = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
            } else if (PQresultStatus(r) == PGRES_COMMAND_OK) {
                n = 0;
            }
            PQclear(r);
            PQfinish(c);
            return n;
        }
#endif
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK) {
            const int rc = sqlite3_step(s);
            n = rc == SQLITE_ROW ? sqlite3_column_int64(s, 0) : rc == SQLITE_DONE ? 0 : -1;
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
        return n;
    }
    bool exec(const std::string& sql) {
        return query(sql) >= 0;
    }
    std::int64_t count(const std::string& sql) {
        return query(sql);
    }

    // Where the store can be made to refuse writes: a SQLite file on a
    // small tmpfs that a filler then fills; a PostgreSQL cluster stopped.
    // False (and the case skipped) where neither can be had.
    bool canRefuseWrites() {
        if (backend() == Backend::Postgres) {
            const char* ctl = std::getenv("PUCKLANE_TEST_PG_CTL");
            if (ctl == nullptr || ctl[0] == '\0') return false;
            ctl_ = ctl;
            return true;
        }
        const std::string disk = dir_ + "/small";
        std::filesystem::create_directory(disk);
        if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0) return false;
        mounted_ = disk;
        path_ = disk + "/rooms.db";
        return true;
    }
    void refuseWrites(bool refuse) {
        if (backend() == Backend::Postgres) {
            ASSERT_EQ(std::system((ctl_ + (refuse ? " stop" : " start")).c_str()), 0);
            return;
        }
        const std::string filler = *mounted_ + "/filler";
        if (!refuse) {
            std::filesystem::remove(filler);
            return;
        }
        std::ofstream f(filler, std::ios::binary);
        const std::string block(4096, '\0');
        for (int i = 0;
             i < 1024 && f.write(block.data(), static_cast<std::streamsize>(block.size())).flush();
             ++i) {
        }
    }

    // Rooms "22aaaaaaaa", "32aaaaaaaa", ... touched when `touched` says.
    static void addRooms(RoomStore& store, int n, const std::function<std::int64_t(int)>& touched) {
        const std::string alphabet(net::kRoomAlphabet);
        RoomStore::Room r;
        r.name = "aaaaaaaaaa";
        r.state = std::string(300, 'x');
        for (int i = 0; i < n; ++i) {
            r.name[0] = alphabet[static_cast<std::size_t>(i) % alphabet.size()];
            r.name[1] = alphabet[static_cast<std::size_t>(i) / alphabet.size()];
            r.touched = touched(i);
            ASSERT_TRUE(store.insert(r));
        }
    }
    std::string dir_;
    std::string path_;
    std::string url_;
    std::string ctl_;
    std::optional<std::string> mounted_;
};

TEST_F(RoomStoreTest, AnOlderFilesReplaysCountFromWhenTheyWereShared) {
    {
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
    for (int reopen = 0; reopen < 2; ++reopen) {
        SqliteRoomStore store;
        std::string error;
        ASSERT_TRUE(store.open(path_, error)) << error;
        EXPECT_EQ(store.replayCount(), 1);
        EXPECT_EQ(store.removeUnopenedReplays(2000), 0);
    }
    SqliteRoomStore store;
    std::string error;
    ASSERT_TRUE(store.open(path_, error)) << error;
    EXPECT_EQ(store.removeUnopenedReplays(2001), 1);
    ASSERT_TRUE(store.putReplay("dddddddddd", "{}", 3000));
    EXPECT_EQ(store.getReplay("dddddddddd", 3000), "{}");
}

// A socket as the referee sees it: what it was sent, and an optional look
// at each frame as it goes out.
class FakePeer : public Peer {
  public:
    void deliver(const std::string& text) override {
        if (onDeliver) onDeliver(text);
        frames.push_back(text);
    }
    void shut(int code) override { closed = code; }
    void measure(std::chrono::steady_clock::time_point) override {}
    const std::string& address() const override { return address_; }

    std::vector<std::string> events() const {
        std::vector<std::string> out;
        for (const std::string& f : frames) {
            if (f.rfind("{\"type\":\"event\"", 0) == 0) out.push_back(f);
        }
        return out;
    }
    std::string token() const {
        const boost::json::value w = boost::json::parse(frames.at(0));
        return std::string(w.at("token").as_string());
    }

    std::vector<std::string> frames;
    std::function<void(const std::string&)> onDeliver;
    int closed = 0;

  private:
    std::string address_ = "127.0.0.1";
};

net::ClientMessage hello(net::HelloAction action) {
    net::ClientMessage m;
    m.kind = net::ClientMessage::Kind::Hello;
    m.version = net::kProtocolVersion;
    m.physics = rules::kPhysicsVersion;
    m.action = action;
    m.settings.target = 11;
    return m;
}

// Two seats playing seeded launches from the throwing end, some short of
// the foul line (fouls), worked out as the server works them.
class Play {
  public:
    Play(Referee& referee, FakePeer* blue, FakePeer* red)
        : referees_{&referee, &referee}, seats_{blue, red} {}
    // Each seat on a server of its own.
    Play(Referee& blueOn, FakePeer* blue, Referee& redOn, FakePeer* red)
        : referees_{&blueOn, &redOn}, seats_{blue, red} {}
    void moveTo(Referee& referee, FakePeer* blue, FakePeer* red) {
        referees_[0] = referees_[1] = &referee;
        seats_[0] = blue;
        seats_[1] = red;
    }

    void messages(int n) {
        for (int i = 0; i < n; ++i) next();
    }
    void untilOver() {
        for (int i = 0; i < 2000 && match_.phase() != net::OnlineMatch::Phase::Over; ++i) next();
    }
    void next() {
        using Kind = net::ClientMessage::Kind;
        net::ClientMessage m;
        if (match_.phase() == net::OnlineMatch::Phase::Over) {
            m.kind = Kind::Rematch;
            send(rematchSeat_, m);
            match_.requestRematch(rematchSeat_);
            rematchSeat_ = 1 - rematchSeat_;
            return;
        }
        const int seat = static_cast<int>(match_.side());
        m.puck = match_.puck();
        m.kind = Kind::Launch;
        m.from = BoardPoint{0.5f, static_cast<float>(match_.boardHeight() - 0.4)};
        std::uniform_real_distribution<float> across(-0.2f, 0.2f), up(-4.5f, -1.5f);
        do {
            m.velocity = BoardPoint{across(rng_), up(rng_)};
        } while (!match_.throwPuck(m.puck, m.from, m.velocity, nullptr).empty());
        send(seat, m);
    }

    // The last message sent once more, as a device does after a refusal.
    void again() { send(lastSeat_, last_, false); }
    int lastSeat() const { return lastSeat_; }
    int seatToThrow() const { return static_cast<int>(match_.side()); }

  private:
    void send(int seat, net::ClientMessage& m, bool next = true) {
        if (next) {
            m.seq = ++seq_[seat];
            last_ = m;
            lastSeat_ = seat;
        }
        referees_[seat]->message(*seats_[seat], m, std::chrono::steady_clock::now());
    }
    Referee* referees_[2];
    FakePeer* seats_[2];
    net::RoomSettings settings_ = hello(net::HelloAction::Create).settings;
    net::OnlineMatch match_{settings_};
    std::mt19937 rng_{7};
    std::int64_t seq_[2] = {0, 0};
    int rematchSeat_ = 0;
    net::ClientMessage last_;
    int lastSeat_ = 0;
};

class RoomEventsTest : public RoomStoreTest {
  protected:
    // Blue makes `room`, Red joins; both stay on.
    void seat(Referee& referee, const std::string& room, FakePeer& blue, FakePeer& red) {
        referee.hello(blue, room, hello(net::HelloAction::Create));
        referee.hello(red, room, hello(net::HelloAction::Join));
        ASSERT_EQ(blue.seat, 0);
        ASSERT_EQ(red.seat, 1);
    }
    // The events a seat taken back with `token` is sent, having seen `seen`.
    std::vector<std::string> resumed(Referee& referee, const std::string& room,
                                     const std::string& token, std::int64_t seen) {
        FakePeer p;
        net::ClientMessage m = hello(net::HelloAction::Resume);
        m.token = token;
        m.seen = seen;
        referee.hello(p, room, m);
        // The socket asks for the rest of a long backlog as its queue
        // drains; this one drains at once.
        for (int i = 0; i < 1000 && p.backlogAfter >= 0; ++i) referee.sendBacklog(p);
        std::vector<std::string> out = p.events();
        referee.left(p);
        return out;
    }
    void expectResumes(Referee& referee, const std::string& room, const std::string& token,
                       const std::vector<std::string>& live) {
        const std::int64_t n = static_cast<std::int64_t>(live.size());
        for (const std::int64_t seen : {std::int64_t{0}, std::int64_t{1}, std::int64_t{15},
                                        std::int64_t{16}, std::int64_t{17}, n / 2, n - 1, n}) {
            SCOPED_TRACE("seen " + std::to_string(seen));
            const std::vector<std::string> expected(live.begin() + seen, live.end());
            EXPECT_EQ(resumed(referee, room, token, seen), expected);
        }
    }
    // A referee on the store, as a new process would make it.
    Referee& open(const std::string& path) {
        referee_.reset();
        store_ = RoomStore::forLocation(path);
        RoomStore::Options o;
        o.serve = false;
        std::string error;
        EXPECT_TRUE(store_->open(path, error, o)) << error;
        metrics_ = Metrics();
        referee_ = std::make_unique<Referee>(*store_, metrics_, Referee::Limits{100});
        return *referee_;
    }
    void runWrites() {
        std::vector<std::function<void()>> writes;
        writes.swap(writes_);
        for (auto& w : writes) w();
    }
    std::unique_ptr<RoomStore> store_;
    Metrics metrics_;
    std::unique_ptr<Referee> referee_;
    std::vector<std::function<void()>> writes_;
    const std::string room_ = "k7m2p9xqaz";
};

// The cases both stores pass: the same calls, the same results.
class SharedStoreTest : public RoomEventsTest, public ::testing::WithParamInterface<Backend> {
  protected:
    Backend backend() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Stores, SharedStoreTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const ::testing::TestParamInfo<Backend>& i) {
                             return std::string(i.param == Backend::Sqlite ? "Sqlite" : "Postgres");
                         });

TEST_P(SharedStoreTest, AReplayIsKeptWhileItIsOpened) {
    std::unique_ptr<RoomStore> made = makeStore();
    RoomStore& store = *made;
    std::string error;
    ASSERT_TRUE(store.open(location(), error)) << error;
    ASSERT_TRUE(store.putReplay("aaaaaaaaaa", "{\"a\":1}", 1000));
    ASSERT_TRUE(store.putReplay("bbbbbbbbbb", "{\"b\":2}", 1000));
    EXPECT_EQ(store.getReplay("aaaaaaaaaa", 5000), "{\"a\":1}");
    EXPECT_EQ(store.getReplay("zzzzzzzzzz", 5000), std::nullopt);

    EXPECT_EQ(store.removeUnopenedReplays(1000), 0);  // shared at 1000: not before it
    EXPECT_EQ(store.removeUnopenedReplays(3000), 1);  // b, never opened
    EXPECT_EQ(store.getReplay("bbbbbbbbbb", 5000), std::nullopt);
    EXPECT_EQ(store.replayCount(), 1);
    // An earlier opening doesn't move the last one back.
    EXPECT_EQ(store.getReplay("aaaaaaaaaa", 4000), "{\"a\":1}");
    EXPECT_EQ(store.removeUnopenedReplays(5000), 0);
    EXPECT_EQ(store.removeUnopenedReplays(5001), 1);
    EXPECT_EQ(store.replayCount(), 0);
}

TEST_P(SharedStoreTest, ASeatsPushSubscriptionIsReplacedAndGoesWithItsRoom) {
    {
        std::unique_ptr<RoomStore> made = makeStore();
        RoomStore& store = *made;
        std::string error;
        ASSERT_TRUE(store.open(location(), error)) << error;
        addRooms(store, 2, [](int i) { return i == 0 ? 100 : 5000; });
        const std::string room = "22aaaaaaaa";
        const std::string kept = "32aaaaaaaa";
        EXPECT_FALSE(store.putSubscription("zzzzzzzzzz", 0, {"https://a/1", "k", "s"}));  // no room
        ASSERT_TRUE(store.putSubscription(room, 1, {"https://a/1", "k1", "s1"}));
        ASSERT_TRUE(store.putSubscription(room, 1, {"https://a/2", "k2", "s2"}));
        ASSERT_TRUE(store.putSubscription(kept, 0, {"https://a/3", "k3", "s3"}));
        EXPECT_FALSE(store.subscription(room, 0));
        const auto s = store.subscription(room, 1);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->endpoint, "https://a/2");
        EXPECT_EQ(s->p256dh, "k2");
        EXPECT_EQ(s->auth, "s2");
        // A late answer about the replaced endpoint leaves the new one.
        ASSERT_TRUE(store.removeSubscription(room, 1, "https://a/1"));
        EXPECT_TRUE(store.subscription(room, 1));
        EXPECT_EQ(store.removeIdle(1000), 1);
        EXPECT_FALSE(store.subscription(room, 1));
        EXPECT_TRUE(store.subscription(kept, 0));
        ASSERT_TRUE(store.removeSubscription(kept, 0));
        EXPECT_FALSE(store.subscription(kept, 0));
        ASSERT_TRUE(store.putServerValue("key", "one"));
        ASSERT_TRUE(store.putServerValue("key", "two"));
    }
    std::unique_ptr<RoomStore> again = makeStore();
    std::string error;
    ASSERT_TRUE(again->open(location(), error)) << error;
    EXPECT_EQ(again->serverValue("key"), "two");
    EXPECT_EQ(again->serverValue("other"), std::nullopt);
}

TEST_P(SharedStoreTest, IdleRoomsAndOldReplaysGoOnTheStoresThread) {
    std::unique_ptr<RoomStore> made = makeStore();
    RoomStore& store = *made;
    std::string error;
    ASSERT_TRUE(store.open(location(), error)) << error;
    // More than a sweep's piece idle.
    addRooms(store, 700, [](int i) { return i < 650 ? 1000 : 5000; });
    ASSERT_TRUE(store.putReplay("rrrrrrrrrr", "{}", 1000));
    ASSERT_TRUE(store.putReplay("ssssssssss", "{}", 5000));
    ASSERT_EQ(store.roomCount(), 700);
    store.sweepLater(2000, 2000);
    for (int i = 0; i < 500 && (store.roomCount() > 50 || store.replayCount() > 1); ++i) {
        usleep(10 * 1000);
    }
    EXPECT_EQ(store.roomCount(), 50);
    EXPECT_EQ(store.replayCount(), 1);
    EXPECT_FALSE(store.load("22aaaaaaaa").has_value());  // the first, idle
    EXPECT_TRUE(store.load("zpaaaaaaaa").has_value());   // the 651st, touched at 5000
}

TEST_P(SharedStoreTest, EventsReadBackAsTheyWereRelayed) {
    std::vector<std::string> live;
    std::string token;
    {
        Referee& referee = open(location());
        FakePeer blue, red;
        seat(referee, room_, blue, red);
        Play play(referee, &blue, &red);
        play.untilOver();
        play.messages(2 + 40);  // both rematches, into the next match
        live = blue.events();
        token = blue.token();
        ASSERT_GT(live.size(), 100u);
        EXPECT_EQ(red.events(), std::vector<std::string>(live.begin() + 1, live.end()));
        expectResumes(referee, room_, token, live);
    }
    // Most events are stored without a copy of the state.
    EXPECT_GT(count("SELECT count(*) FROM events WHERE state = ''"),
              count("SELECT count(*) FROM events") * 3 / 4);
    // From the file alone, by a new process's store.
    Referee& referee = open(location());
    expectResumes(referee, room_, token, live);
}

TEST_F(RoomEventsTest, AnOlderFilesEventsReadBackAndGoOn) {
    // A file whose events hold their state in the body.
    std::vector<std::string> live;
    std::string tokens[2];
    const std::string played = dir_ + "/played.db";
    std::unique_ptr<Play> play;
    {
        Referee& referee = open(played);
        FakePeer blue, red;
        seat(referee, room_, blue, red);
        play = std::make_unique<Play>(referee, &blue, &red);
        play->messages(37);
        live = blue.events();
        tokens[0] = blue.token();
        tokens[1] = red.token();
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        const std::string attach = "ATTACH '" + played + "' AS p";
        ASSERT_EQ(sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE rooms AS SELECT * FROM p.rooms;"
                               "CREATE TABLE events (room TEXT NOT NULL, seq INTEGER NOT NULL,"
                               " body TEXT NOT NULL, PRIMARY KEY (room, seq)) WITHOUT ROWID;"
                               "CREATE TABLE whole (seq INTEGER PRIMARY KEY, body TEXT);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO events VALUES (?1, ?2, ?3)", -1, &s, nullptr),
                  SQLITE_OK);
        for (std::size_t i = 0; i < live.size(); ++i) {
            sqlite3_bind_text(s, 1, room_.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(s, 2, static_cast<std::int64_t>(i + 1));
            sqlite3_bind_text(s, 3, live[i].c_str(), -1, SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    Referee& referee = open(path_);
    expectResumes(referee, room_, tokens[0], live);
    // The match goes on: new events after the old ones, rebuilt from them.
    FakePeer seats[2];
    for (int s = 0; s < 2; ++s) {
        net::ClientMessage back = hello(net::HelloAction::Resume);
        back.token = tokens[s];
        back.seen = static_cast<std::int64_t>(live.size());
        referee.hello(seats[s], room_, back);
        ASSERT_EQ(seats[s].seat, s);
    }
    play->moveTo(referee, &seats[0], &seats[1]);
    play->messages(40);
    const std::vector<std::string> more = seats[0].events();
    ASSERT_GT(more.size(), 40u);  // and the rounds closed
    live.insert(live.end(), more.begin(), more.end());
    expectResumes(referee, room_, tokens[0], live);
}

TEST_P(SharedStoreTest, MessagesThatComeTogetherAreWrittenAtOnceEachBeforeItsRelay) {
    Referee& referee = open(location());
    referee.deferWrites([&](std::function<void()> w) { writes_.push_back(std::move(w)); });
    const std::string rooms[2] = {"aaaaaaaaaa", "bbbbbbbbbb"};
    FakePeer peers[2][2];
    std::vector<std::unique_ptr<Play>> plays;
    for (int r = 0; r < 2; ++r) {
        seat(referee, rooms[r], peers[r][0], peers[r][1]);
        plays.push_back(std::make_unique<Play>(referee, &peers[r][0], &peers[r][1]));
    }
    runWrites();  // a join is written before its welcome: these find nothing
    // Each relayed event is on disk when it goes out, as another
    // connection sees it.
    int checked = 0;
    for (int r = 0; r < 2; ++r) {
        peers[r][1].onDeliver = [&, r](const std::string& frame) {
            const boost::json::value v = boost::json::parse(frame);
            if (v.at("type") != "event") return;
            const std::string sql = "SELECT count(*) FROM events WHERE room = '" + rooms[r] +
                                    "' AND seq = " + std::to_string(v.at("seq").as_int64());
            EXPECT_EQ(count(sql.c_str()), 1) << frame;
            ++checked;
        };
    }
    const std::size_t before = peers[1][1].events().size();
    plays[0]->messages(2);
    plays[1]->messages(2);
    EXPECT_EQ(peers[0][1].events().size(), before);  // nothing relayed before it is written
    EXPECT_EQ(peers[1][1].events().size(), before);
    ASSERT_EQ(writes_.size(), 1u);  // the four in one write
    runWrites();
    EXPECT_EQ(checked, 4);
    EXPECT_EQ(peers[0][1].events().size(), before + 2);
    EXPECT_EQ(peers[1][1].events().size(), before + 2);
}

TEST_P(SharedStoreTest, AFailedWriteSendsTheRoomsSeatsBackToWhatIsOnDisk) {
    Referee& referee = open(location());
    referee.deferWrites([&](std::function<void()> w) { writes_.push_back(std::move(w)); });
    FakePeer blue, red;
    seat(referee, room_, blue, red);
    runWrites();
    Play play(referee, &blue, &red);
    play.messages(1);
    // The write fails: the room's row is gone from under the store.
    ASSERT_TRUE(exec("DELETE FROM rooms"));
    ASSERT_EQ(writes_.size(), 1u);
    runWrites();
    for (FakePeer* p : {&blue, &red}) {
        EXPECT_EQ(p->closed, 1011);
        EXPECT_NE(p->frames.back().find("\"unavailable\""), std::string::npos) << p->frames.back();
        EXPECT_NE(p->frames.back().find("is gone"), std::string::npos) << p->frames.back();
        EXPECT_EQ(p->seat, -1);
        referee.left(*p);
    }
    EXPECT_EQ(metrics_.roomsOpen, 0);
    EXPECT_EQ(metrics_.sockets, 0);
}

TEST_F(RoomStoreTest, ASecondServerOrADamagedFileIsRefused) {
    {
        SqliteRoomStore store;
        std::string error;
        ASSERT_TRUE(store.open(path_, error)) << error;
        addRooms(store, 200, [](int) { return 1000; });
        SqliteRoomStore second;
        EXPECT_FALSE(second.open(path_, error));
        EXPECT_NE(error.find("another server"), std::string::npos) << error;
        RoomStore::Options reader;
        reader.serve = false;
        EXPECT_TRUE(second.open(path_, error, reader)) << error;  // --export beside a server
        EXPECT_EQ(second.roomCount(), 200);
    }
    // Closed, the -wal is in the file; one of its pages rots.
    ASSERT_FALSE(std::filesystem::exists(path_ + "-wal") &&
                 std::filesystem::file_size(path_ + "-wal") > 0);
    const auto size = std::filesystem::file_size(path_);
    ASSERT_GT(size, 8 * 4096u);
    {
        std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(size / 4096 / 2 * 4096 + 8));
        for (int i = 0; i < 4000; ++i) f.put(static_cast<char>(i * 37));
    }
    SqliteRoomStore store;
    std::string error;
    EXPECT_FALSE(store.open(path_, error));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
}

TEST_P(SharedStoreTest, AStoreThatRefusesWritesLosesNothingAcceptedAndGoesOnOnceBack) {
    if (!canRefuseWrites()) GTEST_SKIP() << "the store cannot be made to refuse writes here";
    Referee& referee = open(location());
    FakePeer blue, red;
    seat(referee, room_, blue, red);
    Play play(referee, &blue, &red);
    play.messages(6);
    const std::vector<std::string> accepted = blue.events();
    const std::size_t redHad = red.events().size();
    const std::string tokens[2] = {blue.token(), red.token()};
    ASSERT_NO_FATAL_FAILURE(refuseWrites(true));
    play.messages(1);
    for (FakePeer* p : {&blue, &red}) {
        EXPECT_EQ(p->closed, 1011);
        EXPECT_NE(p->frames.back().find("\"unavailable\""), std::string::npos) << p->frames.back();
        referee.left(*p);
    }
    // The refused message was relayed to neither.
    EXPECT_EQ(blue.events(), accepted);
    EXPECT_EQ(red.events().size(), redHad);
    ASSERT_NO_FATAL_FAILURE(refuseWrites(false));
    // Back: every accepted event is there, and the refused message is taken
    // when its device sends it again.
    FakePeer seats[2];
    for (int s = 0; s < 2; ++s) {
        net::ClientMessage back = hello(net::HelloAction::Resume);
        back.token = tokens[s];
        referee.hello(seats[s], room_, back);
        ASSERT_EQ(seats[s].seat, s) << seats[s].frames.back();
        for (int i = 0; i < 100 && seats[s].backlogAfter >= 0; ++i) referee.sendBacklog(seats[s]);
    }
    EXPECT_EQ(seats[0].events(), accepted);
    play.moveTo(referee, &seats[0], &seats[1]);
    play.again();
    play.messages(4);
    // Five throws more, and a round's close where one falls among them.
    EXPECT_GE(seats[0].events().size(), accepted.size() + 5);
    EXPECT_LE(seats[0].events().size(), accepted.size() + 6);
    EXPECT_EQ(seats[0].closed, 0);
    EXPECT_EQ(resumed(referee, room_, tokens[0], 0), seats[0].events());
}

#ifdef PUCKLANE_HAVE_POSTGRES
// Two servers on one PostgreSQL store, each with a seat of one room.
class TwoServersTest : public RoomEventsTest {
  protected:
    Backend backend() const override { return Backend::Postgres; }
    struct Instance {
        std::unique_ptr<RoomStore> store;
        Metrics metrics;
        std::unique_ptr<Referee> referee;
    };
    void start(Instance& s) {
        s.store = makeStore();
        std::string error;
        ASSERT_TRUE(s.store->open(location(), error)) << error;
        // The other server's commits are news only once this one listens.
        const auto* pg = dynamic_cast<const PostgresRoomStore*>(s.store.get());
        ASSERT_NE(pg, nullptr);
        for (int i = 0; i < 1000 && !pg->listening(); ++i) usleep(10 * 1000);
        ASSERT_TRUE(pg->listening()) << "the store's listener never came up";
        s.referee = std::make_unique<Referee>(*s.store, s.metrics, Referee::Limits{100});
    }
    // Waits (10 s at most) for news of the other's commit, and takes it in.
    RoomStore::News news(Instance& s) {
        RoomStore::News n;
        for (int i = 0; i < 1000 && n.rooms.empty() && !n.any; ++i) {
            n = s.store->takeNews();
            if (n.rooms.empty() && !n.any) usleep(10 * 1000);
        }
        EXPECT_TRUE(!n.rooms.empty() || n.any) << "no news";
        for (const auto& [room, seq] : n.rooms) s.referee->refresh(room, seq);
        return n;
    }
    // Both servers up; Blue makes the room on the first, Red joins on the other.
    void seatAcross(FakePeer& blue, FakePeer& red) {
        ASSERT_NO_FATAL_FAILURE(start(a_));
        ASSERT_NO_FATAL_FAILURE(start(b_));
        a_.referee->hello(blue, room_, hello(net::HelloAction::Create));
        b_.referee->hello(red, room_, hello(net::HelloAction::Join));
        ASSERT_EQ(red.seat, 1);
    }
    Instance a_, b_;
};

TEST_F(TwoServersTest, EachRelaysTheOthersEventsInOrderAndOfARaceOneWins) {
    FakePeer blue, red;
    ASSERT_NO_FATAL_FAILURE(seatAcross(blue, red));
    news(a_);
    Play play(*a_.referee, &blue, *b_.referee, &red);
    // Twenty throws and more, until Blue is to throw.
    int throws = 0;
    for (; throws < 20 || play.seatToThrow() != 0; ++throws) {
        ASSERT_LT(throws, 40);
        play.next();
        // The seat that moved is on one, its news reaches the other.
        news(play.lastSeat() == 0 ? b_ : a_);
    }
    const std::vector<std::string> live = blue.events();
    // Joined, the throws and each round's close (a round is eight throws).
    ASSERT_EQ(live.size(), static_cast<std::size_t>(1 + throws + throws / 8));
    EXPECT_EQ(red.events(), std::vector<std::string>(live.begin() + 1, live.end()));
    EXPECT_EQ(resumed(*b_.referee, room_, blue.token(), 0), live);

    // Blue's seat on the second too, whose news of the first's next event
    // comes too late: of the two appends of one number the second fails,
    // and its seats are sent back to what is stored.
    FakePeer blueToo;
    net::ClientMessage back = hello(net::HelloAction::Resume);
    back.token = blue.token();
    back.seen = static_cast<std::int64_t>(live.size());
    b_.referee->hello(blueToo, room_, back);
    ASSERT_EQ(blueToo.seat, 0);
    play.next();
    ASSERT_EQ(blue.events().size(), live.size() + 1);
    play.moveTo(*b_.referee, &blueToo, &red);
    play.again();
    for (FakePeer* p : {&blueToo, &red}) {
        EXPECT_EQ(p->closed, 1011);
        EXPECT_NE(p->frames.back().find("another server"), std::string::npos) << p->frames.back();
    }
    EXPECT_EQ(count("SELECT count(*) FROM events"), static_cast<std::int64_t>(live.size()) + 1);
    EXPECT_EQ(resumed(*b_.referee, room_, blue.token(), 0), blue.events());
}

TEST_F(TwoServersTest, AListenerCutOffComesBackAndTellsThatNewsMayHaveBeenMissed) {
    FakePeer blue, red;
    ASSERT_NO_FATAL_FAILURE(seatAcross(blue, red));
    EXPECT_EQ(news(a_).rooms.size(), 1u);
    // Both listeners' connections ended by the database.
    ASSERT_EQ(count("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity"
                    " WHERE application_name = 'pucklane-server listener'"),
              2);
    EXPECT_TRUE(news(a_).any);
    EXPECT_TRUE(news(b_).any);
    Play play(*a_.referee, &blue, *b_.referee, &red);
    play.next();
    const RoomStore::News n = news(b_);
    ASSERT_EQ(n.rooms.size(), 1u);
    EXPECT_EQ(n.rooms[0], std::make_pair(room_, std::int64_t{2}));
    const std::vector<std::string> live = blue.events();
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(red.events(), std::vector<std::string>(live.begin() + 1, live.end()));
}
TEST_F(TwoServersTest, NewsOfMoreRoomsThanItKeepsBecomesAnyRoom) {
    ASSERT_NO_FATAL_FAILURE(start(a_));
    ASSERT_NO_FATAL_FAILURE(start(b_));
    // One commit of more rooms than the news keeps (and more statements
    // than a pipeline's piece).
    std::vector<RoomStore::Change> changes;
    for (std::size_t i = 0; i <= PostgresRoomStore::kNewsRooms; ++i) {
        RoomStore::Room r;
        r.name = "n" + std::to_string(100000 + i);
        r.settings = r.state = "{}";
        ASSERT_TRUE(b_.store->insert(r));
        r.lastEvent = 1;
        changes.push_back({r, {{1, "{\"event\":\"x\"}", "{}"}}, std::nullopt, true});
    }
    ASSERT_TRUE(b_.store->commit(changes)) << b_.store->lastError();
    // The news comes as the listener reads it: never more rooms at once than
    // it keeps, and every room told of, or else "any room".
    std::set<std::string> told;
    bool any = false;
    for (int i = 0; i < 1000 && !any && told.size() <= PostgresRoomStore::kNewsRooms; ++i) {
        const RoomStore::News n = a_.store->takeNews();
        EXPECT_LE(n.rooms.size(), PostgresRoomStore::kNewsRooms);
        any = n.any;
        for (const auto& r : n.rooms) told.insert(r.first);
        if (!any) usleep(10 * 1000);
    }
    EXPECT_TRUE(any || told.size() == PostgresRoomStore::kNewsRooms + 1) << told.size();
    EXPECT_EQ(count("SELECT count(*) FROM events"),
              static_cast<std::int64_t>(PostgresRoomStore::kNewsRooms) + 1);
}
TEST_F(TwoServersTest, APlayerLeavingOnOneClosesTheRoomOnTheOther) {
    FakePeer blue, red;
    ASSERT_NO_FATAL_FAILURE(seatAcross(blue, red));
    news(a_);
    net::ClientMessage leave;
    leave.kind = net::ClientMessage::Kind::Leave;
    leave.seq = 1;
    b_.referee->message(red, leave, std::chrono::steady_clock::now());
    news(a_);
    ASSERT_EQ(blue.events().size(), 2u);
    EXPECT_NE(blue.events().back().find("\"left\""), std::string::npos) << blue.events().back();
    EXPECT_EQ(blue.closed, 1000);
}
#endif

}  // namespace
}  // namespace pucklane::server
