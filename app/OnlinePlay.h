#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/LeavingSeat.h"
#include "app/OnlineMatchLog.h"
#include "app/OnlinePlace.h"
#include "app/OnlineThrowReport.h"
#include "app/RoomPeek.h"
#include "engine/BoardObserver.h"
#include "engine/Types.h"
#include "net/ClientSession.h"
#include "net/InviteLink.h"
#include "platform/Alert.h"
#include "platform/View.h"
#include "views/FriendPanel.h"

namespace pucklane {

class Application;
class GameInfo;
class MainView;
class OnlineBanner;

namespace net {
class Transport;
}

// Playing a friend on another device: which server, the "Play a friend"
// panel over the settings screen, and the online match itself. This device
// throws only its own side's pucks; the other side's throws come from the
// server and animate from their launch, and the match then takes the rest
// state the thrower's device sent (as the server holds it). The online match
// has a record of its own, so the saved local match is never touched; Leave
// goes back to it.
class OnlinePlay final : private net::ClientSession::Listener, private BoardObserver {
  public:
    struct Start {
        std::optional<std::string> server;       // given on the command line
        std::optional<InviteLink::Invite> join;  // a link to join at launch
        // Why the link the game was opened with can't be joined (a room
        // name cut short...); empty when there was none or it was whole.
        std::string badLink;
        // A room this device holds a seat in, to open at launch ("#play=").
        std::optional<std::string> play;
        // A match to watch at launch (a watch link).
        std::optional<InviteLink::Invite> watch;
    };
    // What the application does for it.
    struct Screens {
        // Shows the game screen built on `record` (null: the local match),
        // rebuilt at once.
        std::function<void(GameInfo* record)> showMatch;
        // The settings a new room gets: the local record's.
        std::function<const GameInfo&()> settings;
        // The game screen on the local match, while it shows (else null).
        std::function<MainView*()> localGame;
        // The friend threw and the turn is this device's: `text` says so
        // ("Your turn against Red: 5-3", this side's total first), for a
        // player away from the window.
        std::function<void(const std::string& text)> yourTurn;
        // Keeps a finished online match with its log, for "Watch again".
        std::function<void(std::unique_ptr<GameInfo> finished)> keepFinished;
        // How fast the online match's screen plays (1: as it was thrown).
        std::function<void(double speed)> matchSpeed;
    };
    using TransportFactory = std::function<std::unique_ptr<net::Transport>()>;

    // `folder`: the saved game's, where the server and the seat are kept.
    OnlinePlay(Application& app, const std::string& folder, Start start, Screens screens = {},
               TransportFactory transports = {});
    ~OnlinePlay() override;

    // Goes on with what the launch asked for: the link given, else the seat
    // held when the game last ended.
    void begin();
    // A link opened while the game runs (the page's address changed): joins
    // its room (leaving one with a friend in it, once the player says so),
    // or says why it can't.
    void openLink(const std::optional<InviteLink::Invite>& invite, const std::string& badLink);
    // Why a "#join=" fragment can't be joined, or empty when it can (or has
    // no "join=").
    static std::string whyNotJoinable(const std::string& fragment);

    // The server Invite uses: the one given, else a joined link's host, else
    // the one remembered; empty when there is none. A server given or taken
    // from a link is remembered for the next launch.
    const std::string& server() const { return server_; }
    const OnlinePlace& place() const { return place_; }

    // Puts the panel over `screen` (the settings screen's root).
    void openPanel(View& screen);
    FriendPanel* panel() const { return static_cast<FriendPanel*>(panel_.get()); }

    // What the person asked for.
    void invite();
    void join(const InviteLink::Invite& invite);
    // Asks first when a friend is in the room ("Leave this match?"); `then`
    // follows a leave.
    void requestLeave(std::function<void()> then = {});
    void leave();
    void rematch();
    // Follows a friends' match, read-only, from a watch link.
    void watch(const InviteLink::Invite& invite);
    bool isWatching() const;
    // The throws made while this device was away are playing, quicker.
    bool isCatchingUp() const { return catchingUp_; }
    // Plays a match this device holds a seat in (from the list, or a
    // notification's "#play=ROOM"); says so when it holds none there.
    void openListed(const std::string& server, const std::string& room);
    // The panel shows the list and the page's notify offer anew.
    void refreshPanel() { showPanelState(); }

    // A game screen was built on the online record: the match is played
    // through it from now on.
    void attach(MainView& game);
    // That game screen is going away.
    void detach();
    // A game screen on the local match was built: while a room is being
    // reached, its banner says how that goes.
    void attachWaiting(MainView& game);

    bool isInRoom() const { return session_ != nullptr; }
    // The server can't be reached now; the device keeps trying.
    bool isUnreachable() const { return session_ != nullptr && unreachable_; }
    // This device's last throw has not reached the server yet.
    bool isThrowUnsent() const { return unsentThrow_; }
    bool isPlaying() const { return record_ != nullptr; }
    net::ClientSession* session() const { return session_.get(); }
    int seat() const { return seat_; }
    // The line over the board now (empty with no online match on screen).
    std::string note() const;

  private:
    // Which turn: the match, the round and the throw in it.
    struct TurnId {
        int match = 0;
        int round = 0;
        int turn = 0;
        bool operator==(const TurnId& o) const {
            return match == o.match && round == o.round && turn == o.turn;
        }
    };
    // A throw of the other side, to be played on the board in its turn: the
    // launch, and where the server's engine brought it to rest (`ticks`
    // exact ticks later), which is where the animation ends.
    struct RemoteLaunch {
        TurnId at;
        int puck = 0;
        BoardPoint from;
        BoardPoint velocity;
        int ticks = 0;
        RestState rest;
    };
    static TurnId turnOf(const net::OnlineMatch& m) { return {m.match(), m.round(), m.turn()}; }
    // "match.round.throw"
    static std::string textOf(const TurnId& t);

    void useServer(const std::string& server);
    void showPanelState();
    void setPanelNote(const std::string& note);
    void openSession(const std::string& server, const std::string& room);
    // The seat and the last event held, where a restart finds them;
    // `moved`: an event came (the room's last move, as listed).
    void keepSeat(bool moved = false);
    // Off the list of this device's matches: the room is left or gone.
    void dropListedSeat();
    // The panel's list of this device's matches, and what its rows ask.
    void showListed(FriendPanel& panel);
    // The listed rooms not played now, looked at anew (a watcher's welcome
    // each), and what one said.
    void peekListed();
    void peeked(const std::string& server, const std::string& room, const net::OnlineMatch& m,
                std::int64_t turnDeadline);
    void requestResign(const std::string& server, const std::string& room);
    void resign(const std::string& server, const std::string& room);
    void notifyPressed();
    // Coming back to a room: the throws made meanwhile play at 4x, quickest
    // first; a tap skips to the end.
    void setCatchingUp(bool on);
    // The match as it stood before the first of the missed events, from it.
    std::optional<net::OnlineMatch> matchBefore(const net::ServerMessage& event) const;
    // Takes the seat back, asking for the last event it had again.
    void resumeSeat(const OnlinePlace::Seat& seat);
    // A watched room's event: only those after the match as first held.
    void watchedEvent(const net::ServerMessage& event);
    void endSession();
    void rematchIfDue();

    // ClientSession::Listener
    void welcomed() override;
    void eventReceived(const net::ServerMessage& event) override;
    void connectionChanged(bool connected) override;
    void peerChanged(bool connected) override;
    void attemptFailed(const std::string& why) override;
    void failed(const std::string& code, const std::string& message) override;
    void refused(const std::string& code, const std::string& message) override;

    // BoardObserver, on the online match's board
    void turnSetUp(const Board& board, PuckColor side, bool computer) override;
    void throwLaunched(const Board& board) override;
    void throwFinished(const Board& board) override;
    void matchRecorded(const Board& board) override;

    // Takes an event into the match as this device holds it (the server's,
    // event by event); false for one it already has.
    bool apply(const net::ServerMessage& event);
    // After the friend's throw: tells the player when the turn is theirs.
    void tellTurn(const net::ServerMessage& event);
    // Builds the game screen on the match as held.
    void showHeldMatch();
    // The server's throw `shot` on `before` (`after` it): logged, and a
    // match it ends kept.
    void logThrow(const net::OnlineMatch& before, const net::OnlineMatch::Throw& shot,
                  const net::OnlineMatch& after);
    bool boardShowsHeldMatch() const;
    // playQueued from the run loop, outside the board's and the screen's own calls.
    void playSoon();
    // Plays what has come from the server, as far as the board is free.
    void playQueued();
    // Makes the board show the server's match when it shows another.
    void catchUp();
    // The server's match waits on this side's throw (or has it under way)
    // at the turn the board is at.
    bool isOwnTurnHere() const;
    // Only this side's puck, and only once the server has said it is its
    // turn, takes a finger.
    void lockOtherSide(const Board& board);
    void updateNote();
    // The mark on an unsent throw's puck and the line saying why nothing
    // else can be thrown, while it waits.
    void updateUnsent();
    void showGameOver();
    // The match ended before its target: a side ran out of time or resigned.
    void endedEarly(const net::Event& event);
    // The room ended (the friend left): back to the local match, told why.
    void roomEnded(const std::string& why);
    void tell(const std::string& message);
    void tellPage(const std::string& note) const;

    Application& app_;
    OnlinePlace place_;
    Screens screens_;
    TransportFactory transports_;
    Start start_;
    std::string server_;
    View::Ref panel_;
    std::unique_ptr<View> closedPanel_;

    std::unique_ptr<net::Transport> transport_;
    std::unique_ptr<net::ClientSession> session_;
    std::unique_ptr<net::Transport> retiredTransport_;
    std::unique_ptr<net::ClientSession> retiredSession_;
    std::string sessionServer_;
    bool creator_ = false;
    int seat_ = -1;
    bool connected_ = false;  // the seat held on a socket now
    bool peerJoined_ = false;
    std::optional<net::OnlineMatch> held_;  // the match, event by event
    OnlineMatchLog matchLog_;               // ... and its throws, as a shot log
    OnlineThrowReport report_;              // each throw, for the page's tests
    std::unique_ptr<GameInfo> record_;      // the online match's own record
    std::unique_ptr<GameInfo> previous_;    // the record of the screen before
    TurnId boardAt_;                        // the turn the board is at
    TurnId builtFor_;                       // the turn the board was last built on
    bool builtFresh_ = false;               // ... and nothing thrown on it since
    MainView* game_ = nullptr;              // the game screen on record_, while shown
    View::Ref banner_;
    std::unique_ptr<View> retiredBanner_;
    View::Ref unsentMark_;  // on the board, at the unsent throw's puck
    View::Ref unsentNote_;  // over the banner
    std::deque<RemoteLaunch> launches_;
    bool throwing_ = false;  // a throw is animating on the board
    bool ownThrow_ = false;  // ... and it is this device's
    int ownPuck_ = -1;
    bool rematchAsked_ = false;     // the player asked for a rematch
    bool awaitingMissed_ = false;   // welcomed back: the match is taken from the first missed event
    std::int64_t resentEvent_ = 0;  // the event a seat taken back asked for again
    bool catchingUp_ = false;       // the missed throws play quicker
    View::Ref skipCover_;           // over the game screen while they play: a tap skips them
    bool rematchSent_ = false;      // ... and the server was told
    bool rebuilding_ = false;
    bool unreachable_ = false;     // no server now, or none yet within a few seconds
    bool unsentThrow_ = false;     // this device's throw came to rest, not confirmed yet
    Alert::Id gameOverAlert_ = 0;  // the online Game Over, while up
    TimerId playTimer_ = 0;
    TimerId slowTimer_ = 0;                   // the server not reached soon: said so
    std::unique_ptr<LeavingSeat> leaving_;    // the seat last left, until the server has it
    std::unique_ptr<LeavingSeat> resigning_;  // a listed match given up, until the server has it
    std::vector<std::unique_ptr<RoomPeek>> peeks_;  // looks at listed rooms, since the panel opened
};

}  // namespace pucklane
