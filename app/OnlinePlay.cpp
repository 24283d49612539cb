#include "app/OnlinePlay.h"

#include <algorithm>
#include <boost/json.hpp>
#include <cmath>
#include <cstdio>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "engine/Board.h"
#include "engine/Rules.h"
#include "net/Protocol.h"
#include "net/Transport.h"
#include "platform/Application.h"
#include "platform/InfoButton.h"
#include "record/GameInfo.h"
#include "views/MainView.h"
#include "views/OnlineBanner.h"

namespace pucklane {

namespace json = boost::json;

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

const char* sideWord(int seat) {
    return seat == 1 ? "Red" : "Blue";
}

std::optional<int> intField(const json::object& o, const char* key) {
    const json::value* v = o.if_contains(key);
    if (v == nullptr) return std::nullopt;
    const std::optional<std::int64_t> i = net::integerOf(*v);
    if (!i || *i < -1000000 || *i > 1000000) return std::nullopt;
    return static_cast<int>(*i);
}

std::optional<BoardPoint> pointField(const json::object& o, const char* key) {
    const json::value* v = o.if_contains(key);
    if (v == nullptr || !v->is_array() || v->as_array().size() != 2) return std::nullopt;
    const std::optional<double> x = net::numberOf(v->as_array()[0]);
    const std::optional<double> y = net::numberOf(v->as_array()[1]);
    if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y)) return std::nullopt;
    return BoardPoint{static_cast<float>(*x), static_cast<float>(*y)};
}

bool sameBits(float a, float b) {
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
    app_.runLoop().invalidateTimer(restTimer_);
    session_.reset();
    transport_.reset();
}

void OnlinePlay::useServer(const std::string& server) {
    if (server == server_) return;
    server_ = server;
    place_.rememberServer(server_);
}

void OnlinePlay::begin() {
    if (start_.join) {
        InviteLink::Invite invite = *start_.join;
        if (invite.server.empty()) invite.server = server_;
        join(invite);
        return;
    }
    if (const std::optional<OnlinePlace::Seat> seat = place_.seat()) {
        openSession(seat->server, seat->room);
        session_->resume(seat->token, seat->seen);
    }
}

// The panel.

void OnlinePlay::openPanel(View& screen) {
    if (panel_.get() != nullptr) return;
    closedPanel_.reset();
    FriendPanel::Actions actions;
    actions.invite = [this] { invite(); };
    actions.join = [this](const InviteLink::Invite& i) { join(i); };
    actions.leave = [this] { leave(); };
    actions.done = [this] {
        if (View* panel = panel_.get()) {
            // Kept until the next opening: this runs under its own button.
            closedPanel_ = panel->removeFromSuperview();
        }
    };
    auto panel = std::make_unique<FriendPanel>(screen.bounds(), std::move(actions), sendingHere());
    panel_ = screen.addSubview(std::move(panel))->ref();
    showPanelState();
}

void OnlinePlay::showPanelState() {
    FriendPanel* p = panel();
    if (p == nullptr) return;
    if (session_ != nullptr) {
        if (seat_ == 0 && !peerJoined_) {
            p->showInvite(sessionServer_, session_->room());
            p->setNote(seat_ < 0 ? "Making a room..." : "Waiting for your friend to join...");
        } else if (seat_ < 0) {
            p->showInRoom(sessionServer_, session_->room());
            p->setNote(creator_ ? "Making a room..." : "Joining...");
        } else {
            p->showInRoom(sessionServer_, session_->room());
            p->setNote(std::string("You play ") + sideWord(seat_) + ".");
        }
        if (creator_ && seat_ < 0) p->showInvite(sessionServer_, session_->room());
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
    transport_ = transports_();
    net::ClientSession::Listener& listener = *this;
    session_ =
        std::make_unique<net::ClientSession>(*transport_, app_.runLoop(), server, room, listener);
}

void OnlinePlay::endSession() {
    if (session_) session_->close();
    // Kept until the next room: this may run under the session's own call.
    retiredSession_ = std::move(session_);
    retiredTransport_ = std::move(transport_);
    held_.reset();
    launches_.clear();
    seat_ = -1;
    connected_ = false;
    peerJoined_ = false;
    creator_ = false;
    rematchAsked_ = false;
    throwing_ = false;
    relaunch_ = false;
    tellPage("");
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
    place_.forgetSeat();
    openSession(server_, net::newRoomName());
    creator_ = true;
    session_->create(settings);
    showPanelState();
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
    const std::optional<OnlinePlace::Seat> seat = place_.seat();
    openSession(server, invite.room);
    if (seat && seat->server == server && seat->room == invite.room) {
        session_->resume(seat->token, seat->seen);  // this device's seat already
    } else {
        place_.forgetSeat();
        session_->join();
    }
    showPanelState();
}

void OnlinePlay::leave() {
    place_.forgetSeat();
    endSession();
    showPanelState();
    setPanelNote("");
}

void OnlinePlay::rematch() {
    if (!session_ || !held_ || held_->phase() != net::OnlineMatch::Phase::Over) return;
    if (!rematchAsked_) {
        rematchAsked_ = true;
        session_->sendRematch();
    }
    updateNote();
}

// The server's side.

void OnlinePlay::welcomed() {
    connected_ = true;
    seat_ = session_->seat();
    keepSeat();
    if (!held_ && session_->match()) {
        held_ = *session_->match();
        const net::OnlineMatch& m = *held_;
        // Red is there once it has played, or when this device is Red.
        peerJoined_ = seat_ == 1 || session_->peerConnected() || m.turn() > 0 || m.round() > 1 ||
                      m.match() > 1;
    }
    if (peerJoined_ && !record_) {
        showHeldMatch();
    } else {
        playQueued();
    }
    showPanelState();
    updateNote();
}

bool OnlinePlay::apply(const net::ServerMessage& event) {
    if (!held_) return false;
    net::OnlineMatch& m = *held_;
    const json::object& body = event.body;
    const std::optional<int> match = intField(body, "match");
    const std::optional<int> round = intField(body, "round");
    const std::optional<int> turn = intField(body, "turn");
    const bool here = match && round && turn && TurnId{*match, *round, *turn} == turnOf(m);
    if (event.event == "launch") {
        const std::optional<BoardPoint> from = pointField(body, "from");
        const std::optional<BoardPoint> velocity = pointField(body, "velocity");
        const std::optional<int> puck = intField(body, "puck");
        if (!here || !from || !velocity || !puck || m.phase() != net::OnlineMatch::Phase::Launch) {
            return false;  // one from before the match as held
        }
        const json::value* by = body.if_contains("by");
        const bool mine =
            by != nullptr && by->is_string() && by->as_string() == net::seatName(seat_);
        if (!mine) launches_.push_back({turnOf(m), *puck, *from, *velocity});
        m.applyLaunch(*from, *velocity);
        return true;
    }
    if (event.event == "throw") {
        const json::value* pucksValue = body.if_contains("pucks");
        const std::optional<net::WirePucks> pucks =
            pucksValue ? net::pucksFrom(*pucksValue) : std::nullopt;
        if (!here || !pucks || m.phase() != net::OnlineMatch::Phase::Rest) return false;
        restTurn_ = turnOf(m);
        restTicks_ = intField(body, "ticks").value_or(0);
        if (throwing_ && !ownThrow_ && boardAt_ == restTurn_) boundRemoteThrow(restTicks_);
        m.applyRest(*pucks);
        return true;
    }
    if (event.event == "rematch") {
        const json::value* seat = body.if_contains("seat");
        if (m.phase() != net::OnlineMatch::Phase::Over || seat == nullptr || !seat->is_string()) {
            return false;
        }
        m.requestRematch(seat->as_string() == "red" ? 1 : 0);
        return true;
    }
    if (event.event == "newMatch") {
        if (!match || *match <= m.match()) return false;
        if (session_->match() && session_->match()->match() == *match) {
            held_ = *session_->match();
        } else {
            m.requestRematch(0);
            m.requestRematch(1);
        }
        rematchAsked_ = false;
        return true;
    }
    if (event.event == "joined") {
        peerJoined_ = true;
        return true;
    }
    return false;  // round and match: the rest state has closed them already
}

void OnlinePlay::keepSeat() {
    place_.rememberSeat({sessionServer_, session_->room(), seat_ == 1 ? 1 : 0, session_->token(),
                         session_->lastEvent()});
}

void OnlinePlay::eventReceived(const net::ServerMessage& event) {
    keepSeat();  // a restart asks only for the events after this one
    const bool wasWaiting = !peerJoined_;
    apply(event);
    if (peerJoined_ && !record_ && held_) {
        showHeldMatch();
    } else {
        playQueued();
    }
    if (wasWaiting && peerJoined_) showPanelState();
    updateNote();
}

void OnlinePlay::connectionChanged(bool connected) {
    // Told before the session's own state says so.
    connected_ = connected;
    updateNote();
}

void OnlinePlay::peerChanged(bool connected) {
    if (connected) peerJoined_ = true;
    updateNote();
}

void OnlinePlay::failed(const std::string& code, const std::string& message) {
    const bool seatGone = code == "bad-token" || code == "no-such-room" || code == "room-full" ||
                          code == "room-taken" || code == "bad-room" || code == "version";
    std::string said = message;
    if (code == "room-full") said = "That room has two players already.";
    if (code == "no-such-room") said = "There is no such room on the server.";
    if (code == "unreachable") said = "The server can't be reached. Try again later.";
    if (seatGone) place_.forgetSeat();
    // The match on the server goes on without this device: back to the local one.
    endSession();
    if (panel() != nullptr) {
        showPanelState();
        setPanelNote(said);
    } else {
        app_.showAlert("Playing a Friend", said, {"OK"});
    }
}

// The server would not have this device's throw: the board goes back to
// the match as the server holds it once its own throw has come to rest.
void OnlinePlay::refused(const std::string& code, const std::string& message) {
    (void)code;
    (void)message;
    playSoon();
}

// The board.

void OnlinePlay::showHeldMatch() {
    if (!held_) return;
    if (rebuilding_) return;
    rebuilding_ = true;
    // The board on the record before goes first.
    std::unique_ptr<GameInfo> before = std::move(record_);
    record_ = held_->toRecord();
    boardAt_ = turnOf(*held_);
    builtFor_ = boardAt_;
    builtFresh_ = true;
    throwing_ = false;
    game_ = nullptr;
    screens_.showMatch(record_.get());  // attach follows
    // The screen before is kept until the next change, and so its record.
    previous_ = std::move(before);
    rebuilding_ = false;
}

void OnlinePlay::boundRemoteThrow(int ticks) {
    constexpr double kSlack = 0.25;  // seconds: this device's frames may lag
    const double end =
        launchedAt_ + static_cast<double>(std::max(0, ticks)) * rules::kAnimationTick + kSlack;
    const TurnId at = boardAt_;
    RunLoop& loop = app_.runLoop();
    loop.invalidateTimer(restTimer_);
    restTimer_ = loop.scheduleTimer(std::max(0.0, end - loop.now()), false, [this, at] {
        restTimer_ = 0;
        if (game_ != nullptr && throwing_ && !ownThrow_ && boardAt_ == at) showHeldMatch();
    });
}

void OnlinePlay::attach(MainView& game) {
    game_ = &game;
    Board& board = game.board();
    board.addObserver(this);
    const Rect b = game.bounds();
    // Between the puck to throw and the waiting row.
    auto banner = std::make_unique<OnlineBanner>(
        Rect(62.0f, b.maxY() - 56.0f, b.size.width - 64.0f, 28.0f), [this] { rematch(); });
    banner_ = game.addSubview(std::move(banner))->ref();
    game.bringSubviewToFront(game.infoButton());
    if (seat_ == 0 || seat_ == 1) game.throwsOnlyFor(seat_ == 0 ? PuckColor::Blue : PuckColor::Red);
    lockOtherSide(board);
    // A launch this device made before it stopped, whose rest state the
    // server still waits for: played again here, since only this device's
    // ticks decide it.
    if (held_ && held_->phase() == net::OnlineMatch::Phase::Rest &&
        static_cast<int>(held_->side()) == seat_ && turnOf(*held_) == boardAt_) {
        relaunch_ = true;
        board.dragPuck(held_->launchFrom());
        board.throwPuck(held_->launchVelocity());
        relaunch_ = false;
    } else if (held_ && held_->phase() == net::OnlineMatch::Phase::Rest && launches_.empty()) {
        launches_.push_back(
            {boardAt_, held_->puck(), held_->launchFrom(), held_->launchVelocity()});
    }
    updateNote();
    // Not from inside the screen's building: playing on may rebuild it.
    playSoon();
}

void OnlinePlay::detach() {
    game_ = nullptr;
    throwing_ = false;
    ownThrow_ = false;
}

bool OnlinePlay::isOwnTurnHere() const {
    return held_ && held_->phase() != net::OnlineMatch::Phase::Over &&
           static_cast<int>(held_->side()) == seat_ && turnOf(*held_) == boardAt_;
}

void OnlinePlay::lockOtherSide(const Board& board) {
    Puck& puck = const_cast<Board&>(board).activePuck();
    // The board reaches this side's turn when it has shown the throw before,
    // which may be before the server has that throw's rest state: a throw
    // then would reach it out of turn. The puck waits for the server's word.
    const bool told = isOwnTurnHere() && held_->phase() == net::OnlineMatch::Phase::Launch;
    if (static_cast<int>(board.whoseTurn()) != seat_ || !told) {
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
    ownThrow_ = static_cast<int>(board.whoseTurn()) == seat_;
    ownPuck_ = board.activePuckIndex();
    launchedAt_ = app_.runLoop().now();
    if (!ownThrow_ && restTurn_ == boardAt_) boundRemoteThrow(restTicks_);  // its result came first
    if (ownThrow_ && !relaunch_ && session_) {
        session_->sendLaunch(ownPuck_, puck.initPos(), puck.dir());
    }
    updateNote();
}

void OnlinePlay::throwFinished(const Board& board) {
    if (ownThrow_ && session_) {
        net::WirePucks pucks{};
        for (int i = 0; i < Match::kPucks; ++i) {
            const PuckBody& p = board.match().puck(i);
            pucks[static_cast<std::size_t>(i)] = {p.location().x, p.location().y, p.status()};
        }
        session_->sendRest(ownPuck_, board.ticksSinceLaunch(), pucks);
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
    throwing_ = false;
    // Not from inside the board's own call: playing on may rebuild it.
    playSoon();
}

void OnlinePlay::playSoon() {
    if (playTimer_ != 0) return;
    playTimer_ = app_.runLoop().scheduleTimer(0.0, false, [this] {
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
        if (!(next.at == boardAt_) || board.activePuckIndex() != next.puck ||
            board.animationTimer() != 0) {
            continue;  // the board is past it (or not there): catching up shows it
        }
        board.dragPuck(next.from);
        board.throwPuck(next.velocity);
        if (throwing_) return;  // on until it rests
    }
    catchUp();
}

bool OnlinePlay::boardShowsHeldMatch() const {
    const Board& board = game_->board();
    const net::OnlineMatch& m = *held_;
    if (board.puckNum() != m.turn() || board.blueStarts() != m.blueStarts() ||
        board.blueTotal() != m.blueTotal() || board.redTotal() != m.redTotal()) {
        return false;
    }
    for (int i = 0; i < Match::kPucks; ++i) {
        const PuckBody& p = board.match().puck(i);
        const net::WirePuck& w = m.pucks()[static_cast<std::size_t>(i)];
        if (i == m.puck()) continue;  // on the start spot here, waiting there
        if (p.status() != w.status) return false;
        if (w.status == PuckStatus::InPlay &&
            (!sameBits(p.location().x, w.x) || !sameBits(p.location().y, w.y))) {
            return false;
        }
    }
    return true;
}

void OnlinePlay::catchUp() {
    if (game_ == nullptr || !held_ || throwing_) return;
    const net::OnlineMatch& m = *held_;
    switch (m.phase()) {
        case net::OnlineMatch::Phase::Rest:
            return;  // a throw under way: its rest state is to come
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
    if (auto* banner = static_cast<OnlineBanner*>(banner_.get())) return banner->note();
    return {};
}

void OnlinePlay::updateNote() {
    auto* banner = static_cast<OnlineBanner*>(banner_.get());
    if (banner == nullptr || game_ == nullptr || !session_) return;
    const std::string other = sideWord(1 - seat_);
    bool rematchShown = false;
    std::string note;
    bool urgent = false;
    if (!connected_) {
        note = "Reconnecting...";
        urgent = true;
    } else if (held_ && held_->phase() == net::OnlineMatch::Phase::Over) {
        const bool blueWon = held_->blueTotal() > held_->redTotal();
        const bool iWon = blueWon == (seat_ == 0);
        if (rematchAsked_) {
            note = "Waiting for " + other + " to want a rematch";
        } else {
            note = iWon ? "You won!" : other + " won";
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
    tellPage(note);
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
    const std::string turn = std::to_string(boardAt_.match) + "." + std::to_string(boardAt_.round) +
                             "." + std::to_string(boardAt_.turn);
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
