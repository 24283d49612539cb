#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/InviteLink.h"
#include "platform/View.h"

namespace pucklane {

class Button;
class Label;
class TextField;

// "Play a friend", over the settings screen: Invite with the time a turn
// may take (then the link to send, the room name to read aloud, Copy or
// Share, and the link to watch by), Join (a pasted link or a typed room
// name), Leave, and Matches: every match this device holds a seat in, each
// to open or resign, with the page's offer to tell when it's your turn. It knows no network: what
// the buttons ask for goes to its actions, and whoever runs the online match tells it what to show.
class FriendPanel final : public View {
  public:
    std::string accessibilityDialog() const override { return "Play a friend"; }
    struct Actions {
        std::function<void()> invite;
        // A link or room name, already checked; `server` empty for a room name.
        std::function<void(const InviteLink::Invite&)> join;
        std::function<void()> leave;
        std::function<void()> done;  // back to the settings
        // A listed match: play it, or give it up.
        std::function<void(const std::string& server, const std::string& room)> open;
        std::function<void(const std::string& server, const std::string& room)> resign;
        // "Tell me when it's my turn" was tapped.
        std::function<void()> notify;
    };
    // One of this device's matches, as last heard of.
    struct MatchRow {
        std::string server;
        std::string room;
        int side = 0;  // this device's: 0 Blue, 1 Red
        int blueTotal = 0;
        int redTotal = 0;
        int toThrow = 0;            // 0 Blue, 1 Red, -1 over
        std::int64_t lastMove = 0;  // seconds since the epoch; 0: unknown
        std::int64_t deadline = 0;  // ms since the epoch; 0: no limit
    };
    // The row's two lines: "Against Red, 5-3: Your turn" and
    // "Last throw 2 h ago, 20 h left".
    static std::pair<std::string, std::string> describe(const MatchRow& row, std::int64_t nowMs);
    // The time a turn may take, as the turn button shows it.
    static std::string turnLimitText(int days);
    static constexpr int kRowsShown = 6;
    // How the link leaves the device: the clipboard (desktop), or the
    // system's share sheet where it has one (phone), else the clipboard.
    enum class Sending { Copy, Share };

    FriendPanel(const Rect& frame, Actions actions, Sending sending);
    ~FriendPanel() override;

    // No server known: says what to do; Invite is off, a full link still joins.
    void showNoServer(const std::string& howTo);
    // Ready to invite or join (`server` is the one Invite uses).
    void showReady(const std::string& server);
    // A room made: the link and the name to send while the friend comes.
    void showInvite(const std::string& server, const std::string& room);
    // Reaching the server for a room not made yet: what is going on, and
    // Leave to give up; no link until the room exists.
    void showWaiting(const std::string& explanation);
    // In a room with a friend (or rejoining it): only Leave.
    void showInRoom(const std::string& server, const std::string& room);
    // A line under everything: progress, or what went wrong.
    void setNote(const std::string& note);
    // The matches listed (in order); `nowMs` for the times.
    void showMatches(const std::vector<MatchRow>& rows, std::int64_t nowMs);
    // Whether the list shows now, over the rest of the panel.
    void setMatchesShown(bool shown);
    bool matchesShown() const;
    // The notify offer: `offer` shows the button; `line` says how it stands
    // (or why push can't work here), empty for none.
    void showNotify(bool offer, const std::string& line);
    // The days a turn may take in a room invited to now (0: no limit).
    int turnDays() const { return turnDays_; }

    const std::string& link() const { return link_; }
    const std::string& note() const;
    TextField* joinField() const { return joinField_; }
    Button* inviteButton() const { return invite_; }
    Button* sendButton() const { return send_; }
    Button* joinButton() const { return join_; }
    Button* leaveButton() const { return leave_; }
    Button* doneButton() const { return done_; }
    Label* roomLabel() const { return room_; }
    Label* linkLabel() const { return linkLabel_; }
    Label* watchLabel() const { return watchLabel_; }
    Button* turnButton() const { return turn_; }
    Button* matchesButton() const { return matches_; }
    Button* notifyButton() const { return notify_; }
    Label* notifyLabel() const { return notifyNote_; }
    const std::string& watchLink() const { return watchLink_; }
    // The listed rows' lines and buttons, top to bottom.
    Label* rowLabel(int i) const { return rows_[static_cast<std::size_t>(i)].label; }
    Button* openButton(int i) const { return rows_[static_cast<std::size_t>(i)].open; }
    Button* resignButton(int i) const { return rows_[static_cast<std::size_t>(i)].resign; }
    int rowsShown() const { return static_cast<int>(listed_.size()); }

    // The buttons' work, also for tests.
    void invitePressed();
    void sendPressed();
    void joinPressed();
    void turnPressed();

  private:
    void explain(const std::string& text, bool roomy);
    void setJoinShown(bool shown);
    void setInviteShown(bool shown);

    struct Row {
        Label* label = nullptr;
        Button* open = nullptr;
        Button* resign = nullptr;
    };
    Actions actions_;
    Sending sending_;
    std::string link_;
    std::string watchLink_;
    int turnDays_ = 0;
    Button* turn_ = nullptr;
    Label* watchLabel_ = nullptr;
    Button* matches_ = nullptr;
    View* main_ = nullptr;
    View* matchesView_ = nullptr;
    Label* matchesEmpty_ = nullptr;
    std::array<Row, kRowsShown> rows_{};
    std::vector<MatchRow> listed_;
    Button* notify_ = nullptr;
    Label* notifyNote_ = nullptr;
    Label* explanation_ = nullptr;
    Button* invite_ = nullptr;
    Label* sendTitle_ = nullptr;
    Label* linkLabel_ = nullptr;
    Label* room_ = nullptr;
    Label* roomCaption_ = nullptr;
    Button* send_ = nullptr;
    Button* leave_ = nullptr;
    Label* joinTitle_ = nullptr;
    TextField* joinField_ = nullptr;
    Button* join_ = nullptr;
    Button* done_ = nullptr;
    Label* note_ = nullptr;
};

}  // namespace pucklane
