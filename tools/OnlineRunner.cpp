#include "OnlineRunner.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "SeatEngine.h"
#include "SettingOptions.h"
#include "TraceLine.h"
#include "core/ArgParser.h"
#include "engine/TickStates.h"
#include "net/AsioRunLoop.h"
#include "net/BeastTransport.h"
#include "net/ClientSession.h"
#include "record/GameInfo.h"
#include "record/SavedGameFile.h"

using Clock = std::chrono::steady_clock;

namespace pucklane {

namespace {

constexpr const char* kUsageHead =
    "usage: pucklane-sim --online URL --room ROOM --create|--join [options]\n"
    "       pucklane-sim --online URL --rooms N [--jobs J] --bot random\n"
    "The settings' options (--friction ...) set the new room's (--create), --difficulty\n"
    "the computer's.\n";

// Ticks of each throw --tick-states writes.
constexpr int kTickStates = 60;

// The load mode's rooms start over this many throws' time.
constexpr double kRampThrows = 2.0;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "pucklane-sim: %s\n%s", message.c_str(), onlineUsage().c_str());
    std::exit(2);
}

struct Options {
    std::string server;
    std::string room;
    std::string token;
    long long seen = 0;
    bool create = false;
    bool join = false;
    SeatEngine::Bot bot = SeatEngine::Bot::Computer;
    double difficulty = 0.3;
    unsigned seed = 0;
    bool trace = false;
    std::string save;
    std::string tickStates;  // --tick-states: each throw's first ticks, a line each
    net::RoomSettings settings;
    // Zero means a single seat; a positive count chooses the load mode.
    long rooms = 0;
    long jobs = 1;
    bool insecure = false;
    // Zero turns this off, as launches are counted from 1.
    long dropMidThrow = 0;
    double pace = 0.06;
    bool jitter = false;      // the load mode's: each wait drawn around the pace
    double deadline = 600.0;  // seconds, the load mode's
};

// Relay latencies of a load run, shared by its threads.
struct Latencies {
    // Held while the threads add samples. loadRun reads `ms` without it, after it has joined them.
    std::mutex mutex;
    std::vector<double> ms;
    void add(double v) {
        std::lock_guard<std::mutex> lock(mutex);
        ms.push_back(v);
    }
};

// The trace line of a throw, as a local run prints it.
std::string throwLine(const net::OnlineMatch::Throw& s) {
    return TraceLine::throwEvent(TraceLine::of(s.match, s.round, s.turn, net::sideName(s.side),
                                               s.puck, s.from, s.velocity, s.ticks, s.rest));
}

// One headless seat: throws when its side is to throw, prints the room's
// events, and ends when the match does.
class Device final : public net::ClientSession::Listener {
  public:
    // Members are built in the order they are declared, so transport_ exists before session_ takes
    // it. The options, loop and latencies are borrowed and must outlive the Device; latencies is
    // null for a single seat. The seed serves both the throws and the waits.
    Device(boost::asio::io_context& ioc, net::AsioRunLoop& loop, const Options& o,
           const std::string& room, Latencies* latencies, unsigned seed)
        : options_(o),
          seed_(seed),
          loop_(loop),
          transport_(ioc, o.insecure),
          session_(transport_, loop, o.server, room, *this),
          engine_(o.bot, o.difficulty),
          latencies_(latencies),
          paceRng_(seed) {}

    net::ClientSession& session() { return session_; }
    bool done() const { return done_; }
    // Set when the match ended, even if saving it then failed. So finished and failed can both be
    // true, and success means finished without failed; before finish() runs, both are false.
    bool finished() const { return finished_; }
    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }
    std::function<void()> onWelcome;  // the load mode starts Red's seat here
    std::function<void()> onDone;
    Device* peer = nullptr;  // the load mode's other seat, for latencies
    // Written just before a launch is sent and read by the peer. Both seats of a room run on the
    // same thread, so it needs no lock.
    Clock::time_point launchedAt;

    void welcomed() override {
        // The log holds a whole match: it begins with one this device saw begin.
        const auto& m = session_.match();
        if (!log_.started() && m && m->round() == 1 && m->turn() == 0 &&
            m->phase() == net::OnlineMatch::Phase::Launch && session_.lastEvent() <= 1) {
            log_.begin(m->logStart());
        }
        if (onWelcome) {
            auto f = std::move(onWelcome);
            onWelcome = nullptr;
            f();
        }
        maybeThrow();
    }

    void eventReceived(const net::ServerMessage& m) override {
        const net::Event& e = m.event;
        if (e.kind == net::Event::Kind::NewMatch) log_.begin(session_.match()->logStart());
        if (e.kind == net::Event::Kind::Throw) {
            takeThrow(e.shot);
            if (latencies_ && peer && e.by != session_.seat()) {
                latencies_->add(
                    std::chrono::duration<double, std::milli>(Clock::now() - peer->launchedAt)
                        .count());
            }
        } else if (options_.trace) {
            const std::string line = traceLine(e);
            if (!line.empty()) std::printf("%s\n", line.c_str());
        }
        if (e.kind == net::Event::Kind::Match && !session_.catchingUp()) {  // not one missed before
            finish(true, {});
            return;
        }
        maybeThrow();
    }

    void failed(const std::string& code, const std::string& message) override {
        finish(false, code + ": " + message);
    }

    void retrying(const std::string& why, double delay) override {
        if (latencies_ != nullptr) return;  // load mode: the summary tells
        std::fprintf(stderr, "pucklane-sim: connection lost (%s); trying again in %.1f s\n",
                     why.c_str(), delay);
    }

  private:
    // Works the throw out from its launch, as the server did, for the trace;
    // the match goes on from the server's rest state either way.
    void takeThrow(const net::OnlineMatch::Throw& server) {
        const auto& before = session_.matchBefore();
        std::optional<net::OnlineMatch::Throw> own;
        if (before) own = before->predict(server.puck, server.from, server.velocity);
        if (!own || !own->rest.sameAs(server.rest) || own->ticks != server.ticks) {
            std::fprintf(stderr,
                         "pucklane-sim: the server worked throw %d of round %d out "
                         "otherwise; taking its rest state\n",
                         server.turn, server.round);
            own = server;
        }
        if (options_.trace) std::printf("%s\n", throwLine(*own).c_str());
        if (log_.started()) log_.append(net::OnlineMatch::logged(*own));
    }

    void maybeThrow() {
        if (done_ || !session_.connected() || session_.unconfirmed() > 0 || session_.catchingUp()) {
            return;
        }
        const auto& m = session_.match();
        if (!m || session_.lastEvent() < 1 || m->phase() != net::OnlineMatch::Phase::Launch ||
            static_cast<int>(m->side()) != session_.seat()) {
            return;
        }
        const long key = ((m->match() * 100000L) + m->round()) * 8 + m->turn();
        if (key == lastKey_ || pending_ != 0) return;
        lastKey_ = key;
        const SeatEngine::Throw t = engine_.play(*m, seed_ + throws_);
        ++throws_;
        if (!t.ok) {
            finish(false, "the engine did not finish a throw");
            return;
        }
        if (!options_.tickStates.empty()) keepTickStates(*m, t);
        const int puck = m->puck();
        // The rest state this device works the launch out to, for its digest.
        const std::optional<net::OnlineMatch::Throw> own = m->predict(puck, t.from, t.velocity);
        std::optional<std::uint64_t> digest;
        if (own) digest = own->rest.digest();
        // Paced, as a person's throw is.
        pending_ = loop_.scheduleTimer(wait(), false, [this, t, puck, digest] {
            pending_ = 0;
            launchedAt = Clock::now();
            session_.sendLaunch(puck, t.from, t.velocity, digest);
            if (options_.dropMidThrow > 0 && throws_ == options_.dropMidThrow) {
                std::fprintf(stderr, "pucklane-sim: dropping the socket mid-throw\n");
                session_.dropConnection();
            }
        });
    }

    // A line of --tick-states FILE: the throw's turn and its first ticks, as
    // this device's engine works them out.
    void keepTickStates(const net::OnlineMatch& m, const SeatEngine::Throw& t) {
        Match launched = m.engine();
        launched.nextTurn();
        if (launched.launch(t.from, t.velocity)) return;
        const std::string ticks = TickStates::json(TickStates::ticksOf(launched, kTickStates));
        std::FILE* f = std::fopen(options_.tickStates.c_str(), "a");
        if (f == nullptr) return;
        std::fprintf(f, "{\"turn\":\"%d.%d.%d\",\"frames\":%s}\n", m.match(), m.round(), m.turn(),
                     ticks.c_str());
        std::fclose(f);
    }

    // Rooms started together and paced alike would throw in lockstep, every
    // room's message in the same millisecond: a burst no set of people makes.
    // Drawn waits spread them as independent players are spread.
    double wait() {
        // A single seat waits exactly the pace. With jitter a pace of 0.06 gives 0.03 to 0.09
        // seconds, and the average stays 0.06.
        if (!options_.jitter) return options_.pace;
        return options_.pace * std::uniform_real_distribution<double>(0.5, 1.5)(paceRng_);
    }

    void finish(bool ok, const std::string& error) {
        if (done_) return;
        done_ = true;
        finished_ = ok;
        failed_ = !ok;
        error_ = error;
        if (ok && !options_.save.empty()) {
            std::string why;
            std::unique_ptr<GameInfo> record = session_.match()->toRecord();
            record->shotLog() = log_;
            if (!SavedGameFile(options_.save).write(*record, &why)) {
                failed_ = true;
                error_ = "could not write " + options_.save + ": " + why;
            }
        }
        std::fflush(stdout);
        loop_.invalidateTimer(pending_);
        pending_ = 0;
        session_.close();
        if (onDone) onDone();
    }

    const Options& options_;
    unsigned seed_;
    net::AsioRunLoop& loop_;
    TimerId pending_ = 0;
    net::BeastTransport transport_;
    net::ClientSession session_;
    SeatEngine engine_;
    Latencies* latencies_;
    std::mt19937 paceRng_;
    ShotLog log_;  // the match's throws, as this device worked them out
    long lastKey_ = -1;
    unsigned throws_ = 0;
    bool done_ = false;
    bool finished_ = false;
    bool failed_ = false;
    std::string error_;
};

// Each seat needs a socket, so 1000 rooms take 2000 descriptors in this process. The soft limit
// may be raised to the hard one without special rights; if that fails, the run goes on with the
// limit it has.
void raiseFileLimit() {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        setrlimit(RLIMIT_NOFILE, &r);
    }
}

int playSeat(const Options& o) {
    boost::asio::io_context ioc(1);
    net::AsioRunLoop loop(ioc);
    std::string room = o.room;
    if (room.empty()) {
        room = net::newRoomName();
        std::fprintf(stderr, "room %s\n", room.c_str());
    }
    Device device(ioc, loop, o, room, nullptr, o.seed);
    device.onDone = [&ioc] { ioc.stop(); };
    if (!o.token.empty()) {
        device.session().resume(o.token, o.seen);
    } else if (o.create) {
        device.session().create(o.settings);
    } else {
        device.session().join();
    }
    ioc.run();
    if (!device.finished()) {
        std::fprintf(stderr, "pucklane-sim: %s\n",
                     device.error().empty() ? "the match did not end" : device.error().c_str());
        return 1;
    }
    if (device.failed()) {
        std::fprintf(stderr, "pucklane-sim: %s\n", device.error().c_str());
        return 1;
    }
    return 0;
}

struct LoadResult {
    // Counts seats, not rooms: a finished room adds 2.
    std::atomic<long> finished{0};
    std::atomic<long> errors{0};
};

// Plays one thread's share, the rooms numbered first to first + n - 1, on an io_context of its
// own. It returns when each seat is done or the deadline has passed.
void playRooms(const Options& o, long first, long n, LoadResult& result, Latencies& latencies) {
    boost::asio::io_context ioc(1);
    net::AsioRunLoop loop(ioc);
    std::vector<std::unique_ptr<Device>> devices;
    // Seats that have not reported their end. Only this thread touches it, so it is a plain
    // number, unlike the counters in `result`.
    long open = 0;
    for (long i = 0; i < n; ++i) {
        const std::string room = net::newRoomName();
        // Each seat its own throws and waits: rooms alike would move in step.
        const unsigned seed = o.seed + static_cast<unsigned>(2 * (first + i));
        auto blue = std::make_unique<Device>(ioc, loop, o, room, &latencies, seed);
        auto red = std::make_unique<Device>(ioc, loop, o, room, &latencies, seed + 1);
        blue->peer = red.get();
        red->peer = blue.get();
        Device* r = red.get();
        // Red joins only once Blue has been welcomed, since the room must exist by then.
        blue->onWelcome = [r] { r->session().join(); };
        open += 2;
        for (Device* d : {blue.get(), r}) {
            d->onDone = [d, &result, &open, &ioc] {
                const bool ok = d->finished() && !d->failed();
                ++(ok ? result.finished : result.errors);
                // The count is shared by all threads, and messages stop once it passes three, so a
                // server that is down does not print a line for each seat.
                if (!ok && result.errors <= 3) {
                    std::fprintf(stderr, "pucklane-sim: a seat failed: %s\n", d->error().c_str());
                }
                if (d->onWelcome) {
                    // Blue failed before its welcome: Red never starts.
                    d->onWelcome = nullptr;
                    ++result.errors;
                    // Red's own onDone will not run, so its place is given up here. Otherwise the
                    // count could not reach zero and the loop would not be stopped.
                    --open;
                }
                if (--open == 0) ioc.stop();
            };
        }
        // Starts spread over the ramp: players arrive over time, and 4,000
        // handshakes in one instant would be a storm the throws wait behind.
        Device* b = blue.get();
        // A throw takes two waits, so the ramp lasts 2 * 2 * pace. At a pace of 0.06 that is 0.24
        // seconds, and room 500 of 1000 starts at 0.12. The room's number across all threads is
        // used, so the threads share one ramp.
        const double at = o.jitter ? kRampThrows * 2.0 * o.pace * static_cast<double>(first + i) /
                                         static_cast<double>(o.rooms)
                                   : 0.0;
        loop.scheduleTimer(at, false, [b, &o] { b->session().create(o.settings); });
        devices.push_back(std::move(blue));
        devices.push_back(std::move(red));
    }
    // Bounded: seats still playing at the deadline count as errors.
    ioc.run_for(std::chrono::seconds(static_cast<long>(o.deadline)));
    for (const auto& d : devices) {
        if (!d->done()) ++result.errors;
    }
}

int loadRun(const Options& o) {
    LoadResult result;
    Latencies latencies;
    // At least one thread, and no more than there are rooms, so each has something to play.
    const long jobs = std::max(1L, std::min(o.jobs, o.rooms));
    std::vector<std::thread> threads;
    long first = 0;
    for (long j = 0; j < jobs; ++j) {
        // The remainder goes to the first threads: 10 rooms over 4 jobs are split 3, 3, 2, 2,
        // starting at 0, 3, 6 and 8.
        const long n = o.rooms / jobs + (j < o.rooms % jobs ? 1 : 0);
        // `first` and `n` are copied because `first` changes on the next pass. The rest is shared
        // by reference and lives until the joins below.
        threads.emplace_back([&, first, n] { playRooms(o, first, n, result, latencies); });
        first += n;
    }
    for (std::thread& t : threads) t.join();
    std::sort(latencies.ms.begin(), latencies.ms.end());
    // Picks the sample at the rank rounded down and does not interpolate: of 10 samples, p99 is
    // index 8, from 0.99 * 9 = 8.91. The list must be sorted first, and an empty one gives 0.
    const auto pct = [&](double p) {
        if (latencies.ms.empty()) return 0.0;
        const std::size_t i =
            static_cast<std::size_t>(p * static_cast<double>(latencies.ms.size() - 1));
        return latencies.ms[i];
    };
    // A room finishes when both its seats saw the match end.
    const long finishedRooms = result.finished.load() / 2;
    std::printf("online: %ld rooms, %ld finished, %ld errors, relay p50 %.2f ms, p99 %.2f ms\n",
                o.rooms, finishedRooms, result.errors.load(), pct(0.50), pct(0.99));
    return finishedRooms == o.rooms && result.errors == 0 ? 0 : 1;
}

}  // namespace

std::string traceLine(const net::Event& e) {
    switch (e.kind) {
        case net::Event::Kind::Throw:
            return throwLine(e.shot);
        case net::Event::Kind::Round:
            return TraceLine::round(e.match, e.round, e.blueScore, e.redScore, e.blueTotal,
                                    e.redTotal, e.nextBlueStarts ? "blue" : "red");
        case net::Event::Kind::Match:
            return TraceLine::match(e.match, e.round, net::seatName(e.winner), e.blueTotal,
                                    e.redTotal);
        default:
            return {};
    }
}

// Looks at the raw arguments before any parsing, so a caller can choose this mode first. Both
// "--online URL" and "--online=URL" count; the 9 is the length of "--online=".
bool isOnlineRun(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--online") == 0 || std::strncmp(argv[i], "--online=", 9) == 0)
            return true;
    }
    return false;
}

namespace {

// The online run's options table, each row setting its field of `o`.
void addOnlineOptions(ArgParser& args, Options& o, bool& help) {
    using Value = const std::string&;
    args.flag("--help", "", [&help] { help = true; });
    args.flag("-h", "", [&help] { help = true; });
    args.option("--online", "URL", "the server: ws://HOST:PORT or wss:// (http(s):// the same)",
                setText(o.server));
    args.option("--room", "ROOM", "the room (--create without it: a new random name)",
                [&o](Value v) {
                    o.room = v;
                    return net::isRoomName(o.room)
                               ? std::string()
                               : "--room takes 10 letters of " + std::string(net::kRoomAlphabet);
                });
    args.flag("--create", "take Blue in a new room", [&o] { o.create = true; });
    args.flag("--join", "take Red in a room made before", [&o] { o.join = true; });
    args.option("--resume", "TOKEN", "take a seat back with its token", setText(o.token));
    args.option("--seen", "N", "with --resume: the last event this seat holds (default 0)",
                setWholeNumber("--seen", 0, 1LL << 53, o.seen));
    args.option("--bot", "computer|champion|random",
                "the computer's own throws (default), the champion's (the setting's end, "
                "searching the other side's replies), or random launches",
                [&o](Value v) {
                    if (v == "computer") {
                        o.bot = SeatEngine::Bot::Computer;
                    } else if (v == "champion") {
                        o.bot = SeatEngine::Bot::Champion;
                    } else if (v == "random") {
                        o.bot = SeatEngine::Bot::Random;
                    } else {
                        return "--bot takes computer, champion or random, not '" + v + "'";
                    }
                    return std::string();
                });
    args.option("--seed", "N", "seed for the throws (default: the current time)",
                setWholeNumber("--seed", 0, 4294967295LL, o.seed));
    args.flag("--trace", "the match's events as JSON Lines on standard output, a line at a time",
              [&o] { o.trace = true; });
    args.option("--save", "FILE", "write the match as a saved game when it ends", setText(o.save));
    args.option("--tick-states", "FILE",
                "add a line for each throw of this seat: the pucks at each of its first ticks "
                "(tests)",
                setText(o.tickStates));
    // The computer's skill and the new room's settings, as the record's fields name them.
    addSettingOptions(args, [&o](const SettingField& f, double v) {
        const std::string name = f.option;
        if (name == "difficulty") {
            o.difficulty = v;
        } else if (name == "board-length") {
            o.settings.boardLength = v;
        } else if (name == "friction") {
            o.settings.friction = v;
        } else if (name == "elasticity") {
            o.settings.bounciness = v;
        } else if (name == "points") {
            o.settings.target = static_cast<int>(v);
        } else if (name == "bumpers") {
            o.settings.bumpers = v != 0.0;
        }
    });
    args.option("--rooms", "N", "load mode: N rooms from this process, both seats each",
                setWholeNumber("--rooms", 1, 100000, o.rooms));
    args.option("--jobs", "J", "load mode: over J threads",
                setWholeNumber("--jobs", 1, 256, o.jobs));
    args.option("--deadline", "S", "load mode: give up after S seconds (default 600)",
                [&o](Value v) {
                    long long seconds = 0;
                    std::string problem = readWholeNumber("--deadline", v, 1, 86400, seconds);
                    if (problem.empty()) o.deadline = static_cast<double>(seconds);
                    return problem;
                });
    args.flag("--insecure", "trust any certificate of a wss:// server",
              [&o] { o.insecure = true; });
    args.option("--pace", "S",
                "seconds between a bot's messages (default 0.06: within the server's 20 a "
                "second); in load mode each wait is drawn from 0.5 S to 1.5 S",
                [&o](Value v) { return readDecimal("--pace", v, 0.0, 10.0, "seconds", o.pace); });
    args.option("--drop-mid-throw", "K",
                "drop the socket after the K-th launch, before its rest (tests)",
                setWholeNumber("--drop-mid-throw", 1, 1000000, o.dropMidThrow));
}

}  // namespace

std::string onlineUsage() {
    Options o;
    bool help = false;
    ArgParser args;
    addOnlineOptions(args, o, help);
    return kUsageHead + args.help();
}

int runOnline(int argc, char** argv) {
    Options o;
    o.seed = static_cast<unsigned>(std::time(nullptr));
    bool help = false;
    ArgParser args;
    addOnlineOptions(args, o, help);
    if (!args.parse(argc, argv)) fail(args.error());
    if (help) {
        std::fputs(onlineUsage().c_str(), stdout);
        return 0;
    }
    if (o.server.empty()) fail("--online needs the server's address");
    // Each trace line reaches a pipe or a file as it is printed, not in blocks.
    if (o.trace) std::setvbuf(stdout, nullptr, _IOLBF, 0);
    raiseFileLimit();
    if (o.rooms > 0) {
        o.jitter = true;
        return loadRun(o);
    }
    if (o.create == o.join && o.token.empty()) fail("one of --create and --join");
    if (!o.create && o.room.empty()) fail("--join and --resume need --room");
    return playSeat(o);
}

}  // namespace pucklane
