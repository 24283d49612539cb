#include "app/OnlinePlay.h"

#include <algorithm>
#ifdef __EMSCRIPTEN__
#include <boost/json.hpp>  // the seats handed to the page's push script
#endif
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string_view>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "engine/Board.h"
#include "engine/Rules.h"
#include "net/Protocol.h"
#include "net/Transport.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/InfoButton.h"
#include "platform/Label.h"
#include "platform/SystemServices.h"
#include "record/GameInfo.h"
#include "views/BigBoardView.h"
#include "views/MainView.h"
#include "views/OnlineBanner.h"

namespace pucklane {

namespace {

FriendPanel::Sending sendingHere() {
#ifdef __EMSCRIPTEN__
    return FriendPanel::Sending::Share;
#else
    return FriendPanel::Sending::Copy;
#endif
}

const char* const kNoServer =
    "No match server is set. Start one on a computer you both reach "
    "(pucklane-server --bind 0.0.0.0), then open the game with pucklane --server "
    "http://THAT-COMPUTER:8080. Or paste a friend's invite link below.";

const char* const kCantReach = "Can't reach the server, trying again";

// How long the first try to reach a server may take before the player hears
// that it can't be reached (the device goes on trying).
constexpr double kSlowServer = 4.0;

const char* sideWord(int seat) {
    return seat == 1 ? "Red" : "Blue";
}

bool sameBits(float a, float b) {
    // Plain == takes 0.0 and -0.0 as equal, so the signs are compared as well. A NaN equals
    // nothing, itself included.
    return std::signbit(a) == std::signbit(b) && a == b;
}

}  // namespace

OnlinePlay::OnlinePlay(Application& app, const std::string& folder, Start start, Screens screens,
                       TransportFactory transports)
    : app_(app),
      place_(folder),
      screens_(std::move(screens)),
      transports_(std::move(transports)),
      start_(std::move(start)) {
    // A server from the command line wins over the one in the invite link, and that over the
    // remembered one. The first two go through useServer and are saved; the last is only copied,
    // as it came from the file.
    if (start_.server) {
        useServer(*start_.server);
    } else if (start_.join && !start_.join->server.empty()) {
        useServer(start_.join->server);
    } else if (std::optional<std::string> remembered = place_.server()) {
        server_ = *remembered;
    }
}

OnlinePlay::~OnlinePlay() {
    app_.runLoop().invalidateTimer(playTimer_);
    app_.runLoop().invalidateTimer(slowTimer_);
    session_.reset();
    transport_.reset();
}

void OnlinePlay::useServer(const std::string& server) {
    if (server == server_) return;
    server_ = server;
    place_.rememberServer(server_);
}

void OnlinePlay::begin() {
    if (!start_.badLink.empty()) tell(start_.badLink);
    if (start_.watch) {
        watch(*start_.watch);
        return;
    }
    if (start_.play && !server_.empty()) {
        openListed(server_, *start_.play);
        return;
    }
    if (start_.join) {
        InviteLink::Invite invite = *start_.join;
        if (invite.server.empty()) invite.server = server_;
        join(invite);
        return;
    }
    if (const std::optional<OnlinePlace::Seat> seat = place_.seat()) {
        openSession(seat->server, seat->room);
        resumeSeat(*seat);
    }
}

void OnlinePlay::resumeSeat(const OnlinePlace::Seat& seat) {
    // From the event before the last one seen: the last one comes again,
    // with the match as this device left it (matchBefore).
    resentEvent_ = seat.seen;
    session_->resume(seat.token, std::max<std::int64_t>(0, seat.seen - 1));
}

void OnlinePlay::openLink(const std::optional<InviteLink::Invite>& invite,
                          const std::string& badLink) {
    if (!badLink.empty()) {
        tell(badLink);
        return;
    }
    if (!invite) return;
    InviteLink::Invite i = *invite;
    if (i.server.empty()) i.server = server_;
    const bool elsewhere =
        session_ && peerJoined_ && !(session_->room() == i.room && sessionServer_ == i.server);
    if (elsewhere) {
        requestLeave([this, i] { join(i); });  // a friend plays here now: asked first
    } else {
        join(i);
    }
}

std::string OnlinePlay::whyNotJoinable(const std::string& fragment) {
    // The "join=" part, as roomInFragment finds it.
    std::string_view rest(fragment);
    if (!rest.empty() && rest.front() == '#') rest.remove_prefix(1);
    std::optional<std::string_view> given;
    while (!rest.empty() && !given) {
        const std::size_t amp = rest.find('&');
        const std::string_view part = rest.substr(0, amp);
        if (part.size() >= 5 && (part.substr(0, 5) == "join=" || part.substr(0, 5) == "JOIN=")) {
            given = part.substr(5);
        }
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    if (!given || InviteLink::parseRoomName(*given)) return {};
    const char* const again = " Ask your friend to send the whole link again.";
    std::size_t letters = 0;
    bool allRoomLetters = true;
    for (const char c : *given) {
        if (c == '-' || c == ' ') continue;
        const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (InviteLink::kRoomAlphabet.find(l) == std::string_view::npos) allRoomLetters = false;
        ++letters;
    }
    if (letters == 0) return std::string("This invite link names no room.") + again;
    if (allRoomLetters && letters < InviteLink::kRoomLength) {
        return "This invite link is cut short: its room name has " + std::to_string(letters) +
               " of its " + std::to_string(InviteLink::kRoomLength) + " letters." + again;
    }
    return std::string(
               "This invite link's room is not a room name (10 letters and digits, as "
               "Invite makes them).") +
           again;
}

void OnlinePlay::tell(const std::string& message) {
    SystemServices::announce(message);  // screen readers hear it either way
    if (panel() != nullptr) {
        setPanelNote(message);
    } else {
        app_.showAlert("Play a friend", message, {"OK"});
    }
}

// The panel.

void OnlinePlay::openPanel(View& screen) {
    if (panel_.get() != nullptr) return;
    closedPanel_.reset();
    FriendPanel::Actions actions;
    actions.invite = [this] { invite(); };
    actions.join = [this](const InviteLink::Invite& i) { join(i); };
    actions.leave = [this] { requestLeave(); };
    actions.open = [this](const std::string& server, const std::string& room) {
        openListed(server, room);
    };
    actions.resign = [this](const std::string& server, const std::string& room) {
        requestResign(server, room);
    };
    actions.notify = [this] { notifyPressed(); };
    actions.done = [this] {
        if (View* panel = panel_.get()) {
            // Kept until the next opening: this runs under its own button.
            closedPanel_ = panel->removeFromSuperview();
        }
        panel_ = {};
    };
    auto panel = std::make_unique<FriendPanel>(screen.bounds(), std::move(actions), sendingHere());
    panel_ = screen.addSubview(std::move(panel))->ref();
    peekListed();
    showPanelState();
}

void OnlinePlay::showPanelState() {
    FriendPanel* p = panel();
    if (p == nullptr) return;
    showListed(*p);
    if (session_ != nullptr) {
        const std::string away = unreachable_ ? std::string(" ") + kCantReach + "." : "";
        if (isWatching()) {
            p->showInRoom(sessionServer_, session_->room());
            p->setNote("Watching." + away);
        } else if (seat_ < 0 && creator_) {
            // No link until the room exists: one sent now might lead nowhere.
            p->showWaiting("Making a room on " + sessionServer_ + ".");
            p->setNote(unreachable_ ? std::string(kCantReach) +
                                          ". The link shows once the room "
                                          "is made."
                                    : "Making a room...");
        } else if (seat_ < 0) {
            p->showInRoom(sessionServer_, session_->room());
            p->setNote(unreachable_ ? std::string(kCantReach) + "." : "Joining...");
        } else if (seat_ == 0 && !peerJoined_) {
            p->showInvite(sessionServer_, session_->room());
            p->setNote("Waiting for your friend to join..." + away);
        } else {
            p->showInRoom(sessionServer_, session_->room());
            p->setNote(std::string("You play ") + sideWord(seat_) + "." + away);
        }
        return;
    }
    if (server_.empty()) {
        p->showNoServer(kNoServer);
    } else {
        p->showReady(server_);
    }
}

void OnlinePlay::setPanelNote(const std::string& note) {
    if (FriendPanel* p = panel()) p->setNote(note);
}

// Rooms.

void OnlinePlay::openSession(const std::string& server, const std::string& room) {
    endSession();
    retiredSession_.reset();
    retiredTransport_.reset();
    sessionServer_ = server;
    resentEvent_ = 0;
    transport_ = transports_();
    net::ClientSession::Listener& listener = *this;
    session_ =
        std::make_unique<net::ClientSession>(*transport_, app_.runLoop(), server, room, listener);
    // Only the player ends a seat: the device tries for as long as it takes.
    session_->setGiveUpAfter(std::numeric_limits<double>::infinity());
    unreachable_ = false;
    slowTimer_ = app_.runLoop().scheduleTimer(kSlowServer, false, [this] {
        slowTimer_ = 0;
        if (session_ && !connected_) {
            unreachable_ = true;
            showPanelState();
            updateNote();
        }
    });
    if (screens_.localGame) {
        if (MainView* local = screens_.localGame()) attachWaiting(*local);
    }
}

void OnlinePlay::endSession() {
    if (session_) session_->close();
    // Kept until the next room: this may run under the session's own call.
    retiredSession_ = std::move(session_);
    retiredTransport_ = std::move(transport_);
    app_.runLoop().invalidateTimer(slowTimer_);
    slowTimer_ = 0;
    held_.reset();
    launches_.clear();
    seat_ = -1;
    connected_ = false;
    peerJoined_ = false;
    creator_ = false;
    rematchAsked_ = false;
    rematchSent_ = false;
    app_.dismissAlert(gameOverAlert_);
    gameOverAlert_ = 0;
    throwing_ = false;
    unreachable_ = false;
    unsentThrow_ = false;
    tellPage("");
    if (View* banner = banner_.get(); banner != nullptr && !record_) {
        // The banner of a room being reached, over the local match.
        retiredBanner_ = banner->removeFromSuperview();
    }
    banner_ = {};
    if (record_) {
        // Back to the local match, as it was.
        game_ = nullptr;
        screens_.showMatch(nullptr);
        previous_ = std::move(record_);  // its screen is kept a while yet
    }
}

void OnlinePlay::invite() {
    if (server_.empty()) {
        setPanelNote("Which server? Start the game with --server URL.");
        return;
    }
    const GameInfo& gi = screens_.settings();
    net::RoomSettings settings;
    settings.boardLength = gi.boardHeight();
    settings.friction = gi.friction();
    settings.bounciness = gi.elasticity();
    settings.target = gi.gamePoints() <= 16 ? 11 : 21;
    settings.bumpers = gi.bumpers();
    if (FriendPanel* p = panel()) settings.turnDays = p->turnDays();
    place_.forgetSeat();
    openSession(server_, net::newRoomName());
    creator_ = true;
    session_->create(settings);
    showPanelState();
    updateNote();
}

void OnlinePlay::join(const InviteLink::Invite& invite) {
    const std::string server = invite.server.empty() ? server_ : invite.server;
    if (server.empty()) {
        setPanelNote("Which server is that room on? Paste the whole invite link instead.");
        return;
    }
    useServer(server);
    if (session_ && session_->room() == invite.room && sessionServer_ == server) {
        showPanelState();
        return;  // there already
    }
    std::optional<OnlinePlace::Seat> seat = place_.seat();
    for (const OnlinePlace::Seat& listed : place_.seats()) {
        if (listed.room == invite.room && listed.server == server) seat = listed;
    }
    openSession(server, invite.room);
    if (seat && seat->server == server && seat->room == invite.room) {
        resumeSeat(*seat);  // this device's seat already
    } else {
        place_.forgetSeat();
        session_->join();
    }
    showPanelState();
    updateNote();
}

void OnlinePlay::requestLeave(std::function<void()> then) {
    auto go = [this, then = std::move(then)] {
        leave();
        if (then) then();
    };
    if (!session_ || !peerJoined_ || isWatching()) {
        go();  // no friend in the room yet, or only watching
        return;
    }
    app_.showAlert("Leave this match?", "Your friend can't continue it.", {"Leave", "Stay"},
                   [go = std::move(go)](int button) {
                       if (button == 0) go();
                   });
}

void OnlinePlay::leave() {
    if (isWatching()) {  // no seat to give up
        endSession();
        showPanelState();
        setPanelNote("");
        return;
    }
    place_.forgetSeat();
    dropListedSeat();
    // The server ends the room for both once it has the leave, which goes on
    // a socket of its own for as long as it takes.
    if (session_ && seat_ >= 0 && !session_->token().empty()) {
        leaving_ = std::make_unique<LeavingSeat>(transports_(), app_.runLoop(), sessionServer_,
                                                 session_->room(), session_->token(),
                                                 session_->lastEvent());
    }
    endSession();
    showPanelState();
    setPanelNote("");
}

void OnlinePlay::rematch() {
    if (!session_ || !held_) return;
    rematchAsked_ = true;
    rematchIfDue();
    updateNote();
}

void OnlinePlay::rematchIfDue() {
    // Asked from the Game Over alert, the wish may come before the server's
    // word that the match is over.
    if (!rematchAsked_ || rematchSent_ || !session_ || !held_ ||
        held_->phase() != net::OnlineMatch::Phase::Over) {
        return;
    }
    rematchSent_ = true;
    session_->sendRematch();
}

void OnlinePlay::roomEnded(const std::string& why) {
    place_.forgetSeat();
    dropListedSeat();
    endSession();
    showPanelState();
    tell(why);
}

// Coming back.

std::optional<net::OnlineMatch> OnlinePlay::matchBefore(const net::ServerMessage& event) const {
    // A seat comes back asking again for the last event it had (see
    // resumeSeat): that event's state is the match as this device left it,
    // and the missed events play from there.
    if (!event.state || event.seq >= session_->welcomeSeq()) return std::nullopt;
    return event.state;
}

void OnlinePlay::setCatchingUp(bool on) {
    constexpr double kCatchUpSpeed = 4.0;
    catchingUp_ = on;
    if (screens_.matchSpeed) screens_.matchSpeed(on ? kCatchUpSpeed : 1.0);
    if (View* cover = skipCover_.get()) cover->removeFromSuperview();
    skipCover_ = {};
    if (!on || game_ == nullptr) return;
    // Over the whole screen, drawn as nothing: a tap anywhere skips.
    constexpr Color kNone{0.0f, 0.0f, 0.0f, 0.0f};
    auto cover = std::make_unique<Button>(game_->bounds(), "Skip to the match as it is now");
    cover->setFaceColor(kNone);
    cover->setBorderColor(kNone);
    cover->setTitleColor(kNone);
    cover->setAction([this](View&) {
        // From the run loop: the cover goes with the screen it sits on.
        app_.runLoop().scheduleTimer(0.0, false, [this] {
            if (!catchingUp_) return;
            launches_.clear();
            setCatchingUp(false);
            showHeldMatch();
        });
    });
    skipCover_ = game_->addSubview(std::move(cover))->ref();
}

// This device's matches.

void OnlinePlay::showListed(FriendPanel& p) {
    std::vector<FriendPanel::MatchRow> rows;
    for (const OnlinePlace::Seat& s : place_.seats()) {
        rows.push_back(
            {s.server, s.room, s.side, s.blueTotal, s.redTotal, s.toThrow, s.lastMove, s.deadline});
    }
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    p.showMatches(rows, now);
#ifdef __EMSCRIPTEN__
    // The page says whether it can be told, and how asking went.
    char line[256] = {};
    // clang-format off
    const int offer = EM_ASM_INT({
        var push = window.pucklanePush;
        var said = push ? push.line() : "This page can't tell you when it's your turn.";
        stringToUTF8(said, $0, $1);
        return push && push.canAsk() ? 1 : 0;
    }, line, static_cast<int>(sizeof line));
    // clang-format on
    p.showNotify(offer != 0, line);
#endif
}

void OnlinePlay::peekListed() {
    for (const auto& p : peeks_) {
        if (!p->isDone()) return;  // the last look is still under way
    }
    peeks_.clear();
    if (!transports_) return;
    for (const OnlinePlace::Seat& s : place_.seats()) {
        if (s.toThrow < 0 ||
            (session_ && session_->room() == s.room && sessionServer_ == s.server)) {
            continue;  // over, or on screen already
        }
        if (peeks_.size() >= static_cast<std::size_t>(FriendPanel::kRowsShown)) break;
        peeks_.push_back(
            std::make_unique<RoomPeek>(transports_(), app_.runLoop(), s.server, s.room,
                                       [this, server = s.server, room = s.room](
                                           const net::OnlineMatch& m, std::int64_t deadline) {
                                           peeked(server, room, m, deadline);
                                       }));
    }
}

void OnlinePlay::peeked(const std::string& server, const std::string& room,
                        const net::OnlineMatch& m, std::int64_t turnDeadline) {
    for (OnlinePlace::Seat s : place_.seats()) {
        if (s.room != room || s.server != server) continue;
        s.blueTotal = m.blueTotal();
        s.redTotal = m.redTotal();
        s.toThrow = m.phase() == net::OnlineMatch::Phase::Over ? -1 : static_cast<int>(m.side());
        s.deadline = turnDeadline;
        place_.keepSeat(s);
    }
    showPanelState();
}

void OnlinePlay::openListed(const std::string& server, const std::string& room) {
    bool held = false;
    for (const OnlinePlace::Seat& s : place_.seats()) {
        held = held || (s.room == room && s.server == server);
    }
    if (!held) {
        tell("This device holds no seat in room " + InviteLink::formatRoomName(room) + ".");
        return;
    }
    if (FriendPanel* p = panel()) p->setMatchesShown(false);
    join(InviteLink::Invite{server, room});
}

void OnlinePlay::requestResign(const std::string& server, const std::string& room) {
    app_.showAlert("Resign this match?", "Your friend wins it.", {"Resign", "Keep playing"},
                   [this, server, room](int button) {
                       if (button == 0) resign(server, room);
                   });
}

void OnlinePlay::resign(const std::string& server, const std::string& room) {
    if (session_ && seat_ >= 0 && session_->room() == room && sessionServer_ == server) {
        session_->sendResign();
        return;
    }
    // Another room: resigned on a socket of its own.
    for (const OnlinePlace::Seat& s : place_.seats()) {
        if (s.room == room && s.server == server) {
            resigning_ =
                std::make_unique<LeavingSeat>(transports_(), app_.runLoop(), s.server, s.room,
                                              s.token, s.seen, LeavingSeat::Ending::Resign);
            OnlinePlace::Seat over = s;
            over.toThrow = -1;
            place_.keepSeat(over);
        }
    }
    showPanelState();
}

void OnlinePlay::notifyPressed() {
#ifdef __EMSCRIPTEN__
    // The seats' tokens go to the server, each with the page's subscription.
    boost::json::array seats;
    for (const OnlinePlace::Seat& s : place_.seats()) {
        seats.push_back(
            boost::json::object{{"server", s.server}, {"room", s.room}, {"token", s.token}});
    }
    const std::string text = boost::json::serialize(seats);
    EM_ASM(
        {
            if (window.pucklanePush) window.pucklanePush.subscribe(UTF8ToString($0));
        },
        text.c_str());
#endif
    showPanelState();
}

// The server's side.

void OnlinePlay::welcomed() {
    if (!session_) return;
    connected_ = true;
    unreachable_ = false;
    app_.runLoop().invalidateTimer(slowTimer_);
    slowTimer_ = 0;
    if (session_->unconfirmed() == 0) unsentThrow_ = false;
    seat_ = session_->seat();
    if (session_->watching()) {
        // The match as it stands; the events before it only lead up to it.
        seat_ = -1;
        if (!held_ && session_->match()) held_ = *session_->match();
        peerJoined_ = true;
        if (!record_) showHeldMatch();
        showPanelState();
        updateNote();
        return;
    }
    keepSeat();
#ifdef __EMSCRIPTEN__
    // A page told of its turns already is told of this seat's too.
    EM_ASM(
        {
            if (window.pucklanePush) window.pucklanePush.seat(UTF8ToString($0), UTF8ToString($1));
        },
        session_->room().c_str(), session_->token().c_str());
#endif
    if (!held_ && session_->match()) {
        const net::OnlineMatch& m = *session_->match();
        // Red is there once it has played, or when this device is Red.
        peerJoined_ = seat_ == 1 || session_->peerConnected() || m.turn() > 0 || m.round() > 1 ||
                      m.match() > 1;
        // Back after missing events: the match is taken from the first of
        // them, so that the throws made meanwhile play here.
        if (session_->catchingUp()) {
            awaitingMissed_ = true;
        } else {
            held_ = m;
        }
    }
    if (peerJoined_ && !record_) {
        showHeldMatch();
    } else {
        playQueued();
    }
    showPanelState();
    updateNote();
}

bool OnlinePlay::apply(const net::ServerMessage& message) {
    if (!held_) return false;
    net::OnlineMatch& m = *held_;
    const net::Event& event = message.event;
    using Kind = net::Event::Kind;
    if (event.kind == Kind::Throw) {
        const net::OnlineMatch::Throw& shot = event.shot;
        const bool here = TurnId{shot.match, shot.round, shot.turn} == turnOf(m);
        if (!here || m.phase() != net::OnlineMatch::Phase::Launch || !message.state) {
            return false;  // one from before the match as held
        }
        // The other side's throw is shown from its launch to the server's rest
        // state; this device's own is on the board already.
        if (event.by != seat_) {
            launches_.push_back(
                {turnOf(m), shot.puck, shot.from, shot.velocity, shot.ticks, shot.rest});
        }
        logThrow(m, shot, *message.state);
        held_ = *message.state;  // the server's rest state, taken without a word
        return true;
    }
    if (event.kind == Kind::Rematch) {
        if (m.phase() != net::OnlineMatch::Phase::Over) return false;
        m.requestRematch(event.seat);
        return true;
    }
    if (event.kind == Kind::Left) return true;
    if (event.kind == Kind::NewMatch) {
        if (event.match <= m.match()) return false;
        if (session_->match() && session_->match()->match() == event.match) {
            held_ = *session_->match();
        } else {
            m.requestRematch(0);
            m.requestRematch(1);
        }
        matchLog_.clear();
        rematchAsked_ = false;
        rematchSent_ = false;
        app_.dismissAlert(gameOverAlert_);  // the rematch began from the banner
        gameOverAlert_ = 0;
        return true;
    }
    if (event.kind == Kind::Joined) {
        peerJoined_ = true;
        return true;
    }
    if (event.kind == Kind::Timeout || event.kind == Kind::Resign) {
        if (m.phase() == net::OnlineMatch::Phase::Over || !message.state) return false;
        held_ = *message.state;  // the match over where it stood
        endedEarly(event);
        return true;
    }
    return false;  // round and match: the throw's state has closed them already
}

void OnlinePlay::tellTurn(const net::ServerMessage& event) {
    const bool friends = event.event.by >= 0 && event.event.by != seat_;
    if (!friends || !screens_.yourTurn || (seat_ != 0 && seat_ != 1) ||
        held_->phase() != net::OnlineMatch::Phase::Launch ||
        static_cast<int>(held_->side()) != seat_) {
        return;
    }
    const int blue = held_->blueTotal();
    const int red = held_->redTotal();
    screens_.yourTurn(std::string("Your turn against ") + sideWord(1 - seat_) + ": " +
                      std::to_string(seat_ == 0 ? blue : red) + "-" +
                      std::to_string(seat_ == 0 ? red : blue));
}

void OnlinePlay::keepSeat(bool moved) {
    OnlinePlace::Seat seat{sessionServer_, session_->room(), seat_ == 1 ? 1 : 0, session_->token(),
                           session_->lastEvent()};
    place_.rememberSeat(seat);
    // And in the list of this device's matches, as the room stands now.
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    seat.since = now;  // kept from the first time for a room listed already
    const std::optional<net::OnlineMatch>& m = session_->match() ? session_->match() : held_;
    if (m) {
        seat.blueTotal = m->blueTotal();
        seat.redTotal = m->redTotal();
        seat.toThrow =
            m->phase() == net::OnlineMatch::Phase::Over ? -1 : static_cast<int>(m->side());
    }
    std::optional<OnlinePlace::Seat> before;
    for (const OnlinePlace::Seat& listed : place_.seats()) {
        if (listed.room == seat.room) before = listed;
    }
    if (before) seat.lastMove = before->lastMove;
    if (moved) seat.lastMove = now;
    // The turn's deadline: the server's at a welcome, then reckoned here
    // from when the turn passed.
    const int days = m ? m->settings().turnDays : 0;
    if (!moved) {
        seat.deadline = session_->turnDeadline();
    } else if (days > 0 && seat.toThrow >= 0) {
        seat.deadline = before && before->toThrow == seat.toThrow
                            ? before->deadline
                            : now * 1000 + std::int64_t{days} * 86'400'000;
    }
    place_.keepSeat(seat);
}

void OnlinePlay::dropListedSeat() {
    if (session_) place_.dropSeat(sessionServer_, session_->room());
}

void OnlinePlay::eventReceived(const net::ServerMessage& event) {
    if (!session_) return;
    if (session_->watching()) {
        watchedEvent(event);
        return;
    }
    if (event.event.kind == net::Event::Kind::Left) {
        roomEnded(std::string(sideWord(event.event.seat)) + " left the match");
        return;
    }
    // A restart asks only for the events after this one; the one asked
    // for again (resumeSeat) is no new move.
    keepSeat(event.seq > resentEvent_);
    if (awaitingMissed_) {
        awaitingMissed_ = false;
        held_ = matchBefore(event);
        if (held_) {
            setCatchingUp(true);
        } else {
            held_ = *session_->match();  // this event's match: nothing to play
        }
    }
    const bool wasWaiting = !peerJoined_;
    if (apply(event) && event.event.kind == net::Event::Kind::Throw) tellTurn(event);
    if (session_->unconfirmed() == 0) unsentThrow_ = false;
    rematchIfDue();
    if (peerJoined_ && !record_ && held_) {
        showHeldMatch();
    } else {
        playQueued();
    }
    if (wasWaiting && peerJoined_) showPanelState();
    updateNote();
}

void OnlinePlay::watchedEvent(const net::ServerMessage& event) {
    if (event.seq <= session_->welcomeSeq()) return;  // before the match as held
    if (event.event.kind == net::Event::Kind::Left) {
        endSession();
        showPanelState();
        tell(std::string(sideWord(event.event.seat)) + " left the match");
        return;
    }
    apply(event);
    if (!record_ && held_) {
        showHeldMatch();
    } else {
        playQueued();
    }
    updateNote();
}

void OnlinePlay::watch(const InviteLink::Invite& invite) {
    if (invite.server.empty()) return;
    if (session_ && session_->watching() && session_->room() == invite.room &&
        sessionServer_ == invite.server) {
        return;  // there already
    }
    openSession(invite.server, invite.room);
    session_->watch();
    showPanelState();
    updateNote();
}

bool OnlinePlay::isWatching() const {
    return session_ != nullptr && session_->watching();
}

void OnlinePlay::connectionChanged(bool connected) {
    if (!session_) return;
    // Told before the session's own state says so.
    connected_ = connected;
    if (!connected) unreachable_ = true;
    showPanelState();
    updateNote();
}

void OnlinePlay::peerChanged(bool connected) {
    if (!session_) return;
    if (connected) peerJoined_ = true;
    updateNote();
}

void OnlinePlay::attemptFailed(const std::string&) {
    if (!session_ || unreachable_) return;
    // Said at once: the device goes on trying meanwhile.
    unreachable_ = true;
    showPanelState();
    updateNote();
}

void OnlinePlay::failed(const std::string& code, const std::string& message) {
    if (!session_) return;
    const bool seatGone =
        !isWatching() &&
        (code == "bad-token" || code == "no-such-room" || code == "room-full" ||
         code == "room-taken" || code == "bad-room" || code == "version" || code == "left");
    std::string said = message;
    if (code == "room-full") said = "That room has two players already.";
    if (code == "no-such-room") said = "There is no such room, or it has two players already.";
    if (code == "unreachable") said = "The server can't be reached. Try again later.";
    if (seatGone) {
        place_.forgetSeat();
        dropListedSeat();
    }
    // The match on the server goes on without this device: back to the local one.
    endSession();
    showPanelState();
    tell(said);
}

// The server would not have this device's throw: the board goes back to
// the match as the server holds it once its own throw has come to rest.
void OnlinePlay::refused(const std::string& code, const std::string& message) {
    (void)code;
    (void)message;
    if (!session_) return;
    unsentThrow_ = false;
    playSoon();
}

// The board.

void OnlinePlay::showHeldMatch() {
    if (!held_) return;
    // Showing the match runs attach and other callbacks before it returns, and a nested rebuild
    // would replace the record under the screen being built.
    if (rebuilding_) return;
    rebuilding_ = true;
    // The board on the record before goes first.
    std::unique_ptr<GameInfo> before = std::move(record_);
    record_ = held_->toRecord();
    // Set before showMatch, since attach compares boardAt_ with the held turn.
    boardAt_ = turnOf(*held_);
    builtFor_ = boardAt_;
    // Marks a board on which nothing has been thrown since it was built. catchUp reads it to avoid
    // building the same turn over and over.
    builtFresh_ = true;
    throwing_ = false;
    game_ = nullptr;
    screens_.showMatch(record_.get());  // attach follows
    // The screen before is kept until the next change, and so its record.
    previous_ = std::move(before);
    rebuilding_ = false;
}

std::string OnlinePlay::textOf(const TurnId& t) {
    return std::to_string(t.match) + "." + std::to_string(t.round) + "." + std::to_string(t.turn);
}

void OnlinePlay::logThrow(const net::OnlineMatch& before, const net::OnlineMatch::Throw& shot,
                          const net::OnlineMatch& after) {
    matchLog_.thrown(before, shot);
    report_.serverRest(textOf(turnOf(before)), shot.rest);
    if (after.phase() != net::OnlineMatch::Phase::Over || !screens_.keepFinished) return;
    if (std::unique_ptr<GameInfo> finished =
            matchLog_.finished(after.blueTotal(), after.redTotal())) {
        screens_.keepFinished(std::move(finished));
    }
}

void OnlinePlay::attach(MainView& game) {
    game_ = &game;
    Board& board = game.board();
    // Every device plays every throw in the same exact ticks, as the server.
    board.setExactTicks(true);
    board.addObserver(&report_.frames());
    board.addObserver(this);
    auto banner =
        std::make_unique<OnlineBanner>(OnlineBanner::frameIn(game), [this] { rematch(); });
    banner_ = game.addSubview(std::move(banner))->ref();
    game.bringSubviewToFront(game.infoButton());
    game.setGameOverHandler([this](const std::string&) { showGameOver(); });
    // The round's end is the server's to say: none while it can't be reached.
    game.setAlertFilter(
        [this](const std::string& title) { return title != "End of Round" || connected_; });
    if (seat_ == 0 || seat_ == 1) game.throwsOnlyFor(seat_ == 0 ? PuckColor::Blue : PuckColor::Red);
    if (catchingUp_) setCatchingUp(true);  // the new screen gets the cover
    lockOtherSide(board);
    updateNote();
    // Not from inside the screen's building: playing on may rebuild it.
    playSoon();
}

void OnlinePlay::detach() {
    // The board is going away, and a throw in progress on it will not finish, so the flags must
    // not block the next board.
    game_ = nullptr;
    throwing_ = false;
    ownThrow_ = false;
}

void OnlinePlay::attachWaiting(MainView& game) {
    if (!session_ || record_) return;
    const Rect b = game.bounds();
    auto banner = std::make_unique<OnlineBanner>(
        Rect(62.0f, b.maxY() - 56.0f, b.size.width - 64.0f, 28.0f), [] {});
    banner_ = game.addSubview(std::move(banner))->ref();
    updateNote();
}

bool OnlinePlay::isOwnTurnHere() const {
    return held_ && !unsentThrow_ && held_->phase() != net::OnlineMatch::Phase::Over &&
           static_cast<int>(held_->side()) == seat_ && turnOf(*held_) == boardAt_;
}

void OnlinePlay::lockOtherSide(const Board& board) {
    Puck& puck = const_cast<Board&>(board).activePuck();
    // The board reaches this side's turn when it has shown the throw before,
    // which may be before the server has that throw's rest state: a throw
    // then would reach it out of turn. The puck waits for the server's word.
    const bool told = isOwnTurnHere() && held_->phase() == net::OnlineMatch::Phase::Launch;
    if (static_cast<int>(board.match().whoseTurn()) != seat_ || !told) {
        // The other device throws these (or not yet this one); this one
        // only shows them.
        puck.bigView()->setUserInteractionEnabled(false);
    } else if (!throwing_ && board.animationTimer() == 0) {
        puck.bigView()->setUserInteractionEnabled(true);  // the word came after the board's turn
    }
}

void OnlinePlay::turnSetUp(const Board& board, PuckColor, bool) {
    lockOtherSide(board);
    updateNote();
}

void OnlinePlay::throwLaunched(const Board& board) {
    throwing_ = true;
    builtFresh_ = false;
    const Puck& puck = const_cast<Board&>(board).activePuck();
    ownThrow_ = static_cast<int>(board.match().whoseTurn()) == seat_;
    ownPuck_ = board.match().activePuckIndex();
    report_.launched(board, textOf(boardAt_), ownThrow_);
    if (ownThrow_ && session_) {
        // The launch alone: the server works the throw out. The digest of
        // the rest state this device's engine comes to lets it count any
        // disagreement; the server's state is taken either way.
        std::optional<std::uint64_t> digest;
        if (const ExactThrow* exact = board.exactThrow()) {
            digest = exact->rest().digest();  // where this board's slide ends
        } else if (held_) {
            if (const auto own = held_->predict(ownPuck_, puck.initPos(), puck.dir())) {
                digest = own->rest.digest();
            }
        }
        session_->sendLaunch(ownPuck_, puck.initPos(), puck.dir(), digest);
    }
    updateNote();
}

void OnlinePlay::throwFinished(const Board& board) {
    report_.finished(board);
    if (ownThrow_ && session_) {
        // Until the server's event on its launch has come.
        unsentThrow_ = session_->unconfirmed() > 0;
    }
    ownThrow_ = false;
    // The board moves on to the next throw.
    if (boardAt_.turn < 7) {
        ++boardAt_.turn;
    } else {
        boardAt_.turn = 0;
        ++boardAt_.round;
    }
}

void OnlinePlay::matchRecorded(const Board&) {
    // Cleared here and not in throwFinished, so queued launches wait until the board has recorded
    // the match as well.
    throwing_ = false;
    // Not from inside the board's own call: playing on may rebuild it.
    playSoon();
}

void OnlinePlay::playSoon() {
    // Several calls before the timer fires end in one run of playQueued.
    if (playTimer_ != 0) return;
    playTimer_ = app_.runLoop().scheduleTimer(0.0, false, [this] {
        // Cleared first, so that playQueued can lead to a new playSoon.
        playTimer_ = 0;
        playQueued();
    });
}

void OnlinePlay::playQueued() {
    if (game_ == nullptr || throwing_ || !held_) return;
    Board& board = game_->board();
    while (!launches_.empty()) {
        const RemoteLaunch next = launches_.front();
        launches_.pop_front();
        if (!(next.at == boardAt_) || board.match().activePuckIndex() != next.puck ||
            board.animationTimer() != 0) {
            continue;  // the board is past it (or not there): catching up shows it
        }
        // The other side's throw is animated here: from its launch
        // (next.from, next.velocity) to the server's rest state (next.rest,
        // reached after next.ticks exact ticks), which showHeldMatch puts on
        // the board when it has rested.
        board.dragPuck(next.from);
        board.throwPuck(next.velocity);
        if (throwing_) return;  // on until it rests
    }
    if (catchingUp_ && session_ && !session_->catchingUp()) setCatchingUp(false);
    catchUp();
}

bool OnlinePlay::boardShowsHeldMatch() const {
    const Board& board = game_->board();
    const net::OnlineMatch& m = *held_;
    if (board.match().puckNum() != m.turn() || board.match().blueStarts() != m.blueStarts() ||
        board.match().blueTotal() != m.blueTotal() || board.match().redTotal() != m.redTotal()) {
        return false;
    }
    const RestState held = m.rest();
    for (int i = 0; i < Match::kPucks; ++i) {
        const PuckBody& p = board.match().puck(i);
        const PuckRest& w = held.pucks[static_cast<std::size_t>(i)];
        if (i == m.puck()) continue;  // on the start spot here, waiting there
        if (static_cast<int>(p.status()) != w.status) return false;
        if (w.status == static_cast<int>(PuckStatus::InPlay) &&
            (!sameBits(p.location().x, w.x) || !sameBits(p.location().y, w.y))) {
            return false;
        }
    }
    return true;
}

void OnlinePlay::catchUp() {
    // This device's throw lies where it rested until the server has it.
    if (game_ == nullptr || !held_ || throwing_ || unsentThrow_) return;
    const net::OnlineMatch& m = *held_;
    switch (m.phase()) {
        case net::OnlineMatch::Phase::Over:
            lockOtherSide(game_->board());
            updateNote();
            return;
        case net::OnlineMatch::Phase::Launch:
            if (!(turnOf(m) == boardAt_) || !boardShowsHeldMatch()) {
                // The server's match, as it holds it; a board just built on
                // it is never built again, whatever it shows.
                if (!(builtFresh_ && builtFor_ == turnOf(m))) {
                    showHeldMatch();
                    return;
                }
            }
            lockOtherSide(game_->board());
            updateNote();
            return;
    }
}

std::string OnlinePlay::note() const {
    // attach puts nothing but an OnlineBanner into banner_, which makes the cast right.
    if (auto* banner = static_cast<OnlineBanner*>(banner_.get())) return banner->note();
    return {};
}

void OnlinePlay::updateNote() {
    auto* banner = static_cast<OnlineBanner*>(banner_.get());
    if (banner == nullptr || !session_) return;
    if (game_ == nullptr) {
        // Over the local match, while the room is reached.
        std::string note = kCantReach;
        if (!unreachable_) {
            note = creator_
                       ? (seat_ < 0 ? "Making a room..." : "Waiting for your friend to join")
                       : "Joining room " + InviteLink::formatRoomName(session_->room()) + "...";
        }
        banner->setNote(note, unreachable_);
        banner->setRematchShown(false);
        tellPage(note);
        return;
    }
    if (isWatching()) {
        std::string note = "Watching";
        if (!connected_) {
            note = kCantReach;
        } else if (held_ && held_->phase() == net::OnlineMatch::Phase::Over) {
            note += ": the match is over";
        } else if (held_) {
            note += std::string(": ") + sideWord(static_cast<int>(held_->side())) + " is throwing";
        }
        banner->setNote(note, !connected_);
        banner->setRematchShown(false);
        tellPage(note);
        return;
    }
    const std::string other = sideWord(1 - seat_);
    bool rematchShown = false;
    std::string note;
    bool urgent = false;
    if (!connected_) {
        note = kCantReach;
        urgent = true;
    } else if (held_ && held_->phase() == net::OnlineMatch::Phase::Over) {
        // The engine names Red the winner only when Red is ahead.
        const bool blueWon = !(held_->redTotal() > held_->blueTotal());
        const bool iWon = blueWon == (seat_ == 0);
        const bool otherAsked = (held_->rematchRequests() & (1 << (1 - seat_))) != 0;
        if (rematchAsked_) {
            note = "You asked for a rematch";
        } else {
            note = otherAsked ? other + " wants a rematch" : iWon ? "You won" : "You lost";
            rematchShown = true;
        }
    } else if (isOwnTurnHere()) {
        note = "Your turn";
    } else if (!session_->peerConnected()) {
        note = "Waiting for " + other + " to come back";
    } else {
        note = other + " is throwing";
    }
    banner->setNote(note, urgent);
    banner->setRematchShown(rematchShown);
    updateUnsent();
    tellPage(note);
}

void OnlinePlay::updateUnsent() {
    const bool shown = unsentThrow_ && !connected_ && game_ != nullptr;
    if (!shown) {
        if (View* mark = unsentMark_.get()) mark->removeFromSuperview();
        if (View* note = unsentNote_.get()) note->removeFromSuperview();
        unsentMark_ = {};
        unsentNote_ = {};
        return;
    }
    auto label = [](const Rect& frame, const char* text, int lines) {
        auto l = std::make_unique<Label>(frame, text);
        l->setFont(Font::boldSystem(12.0f));
        l->setTextColor(Color::white());
        l->setBackgroundColor(Color{0.55f, 0.12f, 0.08f, 0.85f});
        l->setTextAlignment(TextAlignment::Center);
        l->setNumberOfLines(lines);
        return l;
    };
    const PuckBody* puck = ownPuck_ >= 0 ? &game_->board().match().puck(ownPuck_) : nullptr;
    if (unsentMark_.get() == nullptr && puck != nullptr && puck->status() == PuckStatus::InPlay) {
        // Under the puck where it rests, on the board (so it scrolls with it).
        BigBoardView* big = game_->bigView();
        const Point at = big->toViewCoords().apply(Point{puck->location().x, puck->location().y});
        unsentMark_ = big->addSubview(label(Rect(at.x - 55.0f, at.y + 14.0f, 110.0f, 18.0f),
                                            "Not sent yet", 1))
                          ->ref();
    }
    if (unsentNote_.get() == nullptr) {
        const Rect b = game_->bounds();
        unsentNote_ =
            game_
                ->addSubview(label(Rect(62.0f, b.maxY() - 108.0f, b.size.width - 64.0f, 48.0f),
                                   "Your throw is sent when the server is back. No "
                                   "other throw until then.",
                                   3))
                ->ref();
    }
}

void OnlinePlay::showGameOver() {
    if (game_ == nullptr) return;
    const Board& b = game_->board();
    const bool blueWon = !(b.match().redTotal() > b.match().blueTotal());
    if (isWatching()) {
        const int high = std::max(b.match().blueTotal(), b.match().redTotal());
        const int low = std::min(b.match().blueTotal(), b.match().redTotal());
        app_.showAlert("Game Over",
                       std::string(blueWon ? "Blue" : "Red") + " won, " + std::to_string(high) +
                           " to " + std::to_string(low),
                       {"OK"});
        return;
    }
    const bool iWon = blueWon == (seat_ == 0);
    const int mine = seat_ == 0 ? b.match().blueTotal() : b.match().redTotal();
    const int theirs = seat_ == 0 ? b.match().redTotal() : b.match().blueTotal();
    app_.dismissAlert(gameOverAlert_);
    // A rematch asked here is for this match only, not for one begun meanwhile.
    const int match = held_ ? held_->match() : 0;
    gameOverAlert_ = app_.showAlert("Game Over",
                                    std::string(iWon ? "You won, " : "You lost, ") +
                                        std::to_string(mine) + " to " + std::to_string(theirs),
                                    {"Rematch", "Not now"}, [this, match](int button) {
                                        gameOverAlert_ = 0;
                                        if (button == 0 && held_ && held_->match() == match)
                                            rematch();
                                    });
}

void OnlinePlay::endedEarly(const net::Event& event) {
    const int loser = event.seat;
    const std::string why =
        event.message.empty()
            ? net::endedEarlyMessage(loser, event.kind == net::Event::Kind::Timeout)
            : event.message;
    app_.dismissAlert(gameOverAlert_);
    if (isWatching()) {
        app_.showAlert("Game Over", why + ".", {"OK"});
        return;
    }
    const int match = held_->match();
    gameOverAlert_ =
        app_.showAlert("Game Over", why + (loser == seat_ ? ": you lost." : ": you won."),
                       {"Rematch", "Not now"}, [this, match](int button) {
                           gameOverAlert_ = 0;
                           if (button == 0 && held_ && held_->match() == match) rematch();
                       });
}

void OnlinePlay::tellPage(const std::string& note) const {
#ifdef __EMSCRIPTEN__
    // The page says the note to screen readers (and shows tests the match).
    std::string pucks = "[";
    if (game_ != nullptr) {
        for (int i = 0; i < Match::kPucks; ++i) {
            const PuckBody& p = game_->board().match().puck(i);
            char buf[96];
            std::snprintf(buf, sizeof buf, "%s[%.9g,%.9g,%d]", i > 0 ? "," : "",
                          static_cast<double>(p.location().x), static_cast<double>(p.location().y),
                          static_cast<int>(p.status()));
            pucks += buf;
        }
    }
    pucks += "]";
    const std::string turn = textOf(boardAt_);
    // In step: the board shows the match as the server holds it.
    const bool inStep = game_ != nullptr && held_ && !throwing_ &&
                        held_->phase() == net::OnlineMatch::Phase::Launch &&
                        turnOf(*held_) == boardAt_ && boardShowsHeldMatch();
    // clang-format off
    EM_ASM({
        if (typeof pucklaneOnline === "function")
            pucklaneOnline(UTF8ToString($0), $1, UTF8ToString($2), UTF8ToString($3), $4);
    }, note.c_str(), seat_, turn.c_str(), pucks.c_str(), inStep ? 1 : 0);
    // clang-format on
#else
    (void)note;
#endif
}

}  // namespace pucklane
