#include "views/FriendPanel.h"

#include <algorithm>
#include <iterator>

#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Label.h"
#include "platform/SystemServices.h"
#include "platform/TextField.h"

namespace pucklane {

namespace {

constexpr Color kBackground{0.12f, 0.14f, 0.18f, 1.0f};
constexpr Color kText{0.92f, 0.92f, 0.92f, 1.0f};
constexpr Color kDim{0.7f, 0.72f, 0.76f, 1.0f};
constexpr Color kRoom{1.0f, 0.86f, 0.45f, 1.0f};

// The parent takes ownership; the returned pointer is for later changes and holds as long as the
// label stays in the parent.
Label* addLabel(View& parent, const Rect& frame, const std::string& text, Font font, Color color,
                int lines = 1, TextAlignment alignment = TextAlignment::Left) {
    auto label = std::make_unique<Label>(frame, text);
    label->setFont(font);
    label->setTextColor(color);
    label->setNumberOfLines(lines);
    label->setTextAlignment(alignment);
    return parent.addSubview(std::move(label));
}

Button* addButton(View& parent, const Rect& frame, const std::string& title,
                  std::function<void()> pressed) {
    auto button = std::make_unique<Button>(frame, title);
    // A button passes itself to its action; the handlers here have no use for it, so the wrapper
    // drops it.
    button->setAction([pressed = std::move(pressed)](View&) { pressed(); });
    return parent.addSubview(std::move(button));
}

constexpr int kTurnChoices[] = {0, 1, 3, 7};

// "5 min", "3 h", "2 days": a span in the unit that reads best.
std::string span(std::int64_t seconds) {
    if (seconds < 3600) return std::to_string(std::max<std::int64_t>(1, seconds / 60)) + " min";
    if (seconds < 2 * 86400) return std::to_string(seconds / 3600) + " h";
    return std::to_string(seconds / 86400) + " days";
}

}  // namespace

std::string FriendPanel::turnLimitText(int days) {
    if (days == 0) return "No turn limit";
    return std::to_string(days) + (days == 1 ? " day a turn" : " days a turn");
}

std::pair<std::string, std::string> FriendPanel::describe(const MatchRow& row, std::int64_t nowMs) {
    const int mine = row.side == 1 ? row.redTotal : row.blueTotal;
    const int theirs = row.side == 1 ? row.blueTotal : row.redTotal;
    std::string first = std::string("Against ") + (row.side == 1 ? "Blue" : "Red") + ", " +
                        std::to_string(mine) + "-" + std::to_string(theirs) + ": ";
    if (row.toThrow < 0) {
        first += "over";
    } else {
        first += row.toThrow == row.side ? "Your turn" : "their turn";
    }
    std::string second;
    const std::int64_t now = nowMs / 1000;
    if (row.lastMove > 0) {
        const std::int64_t ago = std::max<std::int64_t>(0, now - row.lastMove);
        second = ago < 60 ? "Last move just now" : "Last move " + span(ago) + " ago";
    }
    if (row.deadline > 0 && row.toThrow >= 0) {
        const std::int64_t left = (row.deadline - nowMs) / 1000;
        second += std::string(second.empty() ? "" : ", ") +
                  (left <= 0 ? "time is up" : span(left) + " left");
    }
    return {first, second};
}

// Top to bottom on the 320 x 460 screen: the title with Done and Matches,
// what this is (or what to do without a server), the turn limit and Invite,
// the invitation (link, room name, Copy/Share, Leave, the watch link), then
// Join, and a note at the foot. Matches covers all but the title.
FriendPanel::FriendPanel(const Rect& frame, Actions actions, Sending sending)
    : View(frame), actions_(std::move(actions)), sending_(sending) {
    setBackgroundColor(kBackground);
    // Between Done and Matches.
    addLabel(*this, Rect(76, 12, 152, 32), "Play a friend", Font::boldSystem(16.0f), kText, 1,
             TextAlignment::Center);
    done_ = addButton(*this, Rect(8, 14, 64, 28), "Done", [this] {
        if (actions_.done) actions_.done();
    });
    // What the list of matches covers.
    main_ = addSubview(std::make_unique<View>(Rect(0, 50, 320, 410)));
    main_->setBounds(Rect(0, 50, 320, 410));  // the panel's own coordinates
    main_->setBackgroundColor(kBackground);
    explanation_ = addLabel(*main_, Rect(20, 50, 280, 52), "", Font::system(13.0f), kDim, 3);
    turn_ = addButton(*main_, Rect(20, 106, 124, 40), turnLimitText(0), [this] { turnPressed(); });
    turn_->setFont(Font::system(13.0f));
    invite_ =
        addButton(*main_, Rect(152, 106, 148, 40), "Invite a friend", [this] { invitePressed(); });

    sendTitle_ = addLabel(*main_, Rect(20, 154, 280, 20),
                          "Send your friend this link:", Font::system(13.0f), kDim);
    linkLabel_ = addLabel(*main_, Rect(20, 174, 280, 34), "", Font::system(12.0f), kText, 2);
    room_ = addLabel(*main_, Rect(20, 210, 280, 34), "", Font::boldSystem(24.0f), kRoom, 1,
                     TextAlignment::Center);
    roomCaption_ = addLabel(*main_, Rect(20, 246, 280, 18), "the room's name, to read aloud",
                            Font::system(12.0f), kDim, 1, TextAlignment::Center);
    send_ = addButton(*main_, Rect(20, 268, 134, 38), sending_ == Sending::Share ? "Share" : "Copy",
                      [this] { sendPressed(); });
    leave_ = addButton(*main_, Rect(166, 268, 134, 38), "Leave", [this] {
        if (actions_.leave) actions_.leave();
    });

    joinTitle_ = addLabel(*main_, Rect(20, 318, 280, 20),
                          "Invited? Paste the link or the room:", Font::system(13.0f), kDim);
    auto field = std::make_unique<TextField>(Rect(20, 342, 196, 38), "link or room name");
    field->setAction([this](View&) { joinPressed(); });
    joinField_ = main_->addSubview(std::move(field));
    join_ = addButton(*main_, Rect(224, 342, 76, 38), "Join", [this] { joinPressed(); });

    watchLabel_ = addLabel(*main_, Rect(20, 318, 280, 50), "", Font::system(12.0f), kDim, 3);
    watchLabel_->setHidden(true);

    note_ = addLabel(*main_, Rect(20, 392, 280, 56), "", Font::system(13.0f), kText, 3,
                     TextAlignment::Center);
    setInviteShown(false);

    matches_ = addButton(*this, Rect(232, 14, 80, 28), "Matches",
                         [this] { setMatchesShown(!matchesShown()); });
    auto list = std::make_unique<View>(Rect(0, 50, 320, 410));
    list->setBackgroundColor(kBackground);
    matchesView_ = addSubview(std::move(list));
    addLabel(*matchesView_, Rect(20, 0, 280, 22), "Your matches", Font::boldSystem(14.0f), kText);
    matchesEmpty_ = addLabel(*matchesView_, Rect(20, 28, 280, 40),
                             "No online matches on this device yet.", Font::system(13.0f), kDim, 2);
    for (int i = 0; i < kRowsShown; ++i) {
        const float y = 26.0f + 50.0f * static_cast<float>(i);
        Row& r = rows_[static_cast<std::size_t>(i)];
        r.label = addLabel(*matchesView_, Rect(12, y, 190, 46), "", Font::system(12.0f), kText, 2);
        r.open = addButton(*matchesView_, Rect(206, y + 4, 50, 38), "Open", [this, i] {
            const MatchRow& m = listed_[static_cast<std::size_t>(i)];
            if (actions_.open) actions_.open(m.server, m.room);
        });
        r.resign = addButton(*matchesView_, Rect(260, y + 4, 52, 38), "Resign", [this, i] {
            const MatchRow& m = listed_[static_cast<std::size_t>(i)];
            if (actions_.resign) actions_.resign(m.server, m.room);
        });
        r.open->setFont(Font::system(12.0f));
        r.resign->setFont(Font::system(12.0f));
    }
    notify_ = addButton(*matchesView_, Rect(20, 330, 280, 36), "Tell me when it's my turn", [this] {
        if (actions_.notify) actions_.notify();
    });
    notifyNote_ = addLabel(*matchesView_, Rect(20, 370, 280, 34), "", Font::system(12.0f), kDim, 2,
                           TextAlignment::Center);
    showMatches({}, 0);
    showNotify(false, "");
    setMatchesShown(false);
}

void FriendPanel::showMatches(const std::vector<MatchRow>& rows, std::int64_t nowMs) {
    listed_.assign(rows.begin(),
                   rows.begin() + std::min<std::ptrdiff_t>(
                                      kRowsShown, static_cast<std::ptrdiff_t>(rows.size())));
    matchesEmpty_->setHidden(!listed_.empty());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const bool shown = i < listed_.size();
        Row& r = rows_[i];
        r.label->setHidden(!shown);
        r.open->setHidden(!shown);
        r.resign->setHidden(!shown || listed_[i].toThrow < 0);
        if (shown) {
            const auto lines = describe(listed_[i], nowMs);
            r.label->setText(lines.first + "\n" + lines.second);
        }
    }
}

void FriendPanel::setMatchesShown(bool shown) {
    matchesView_->setHidden(!shown);
    main_->setHidden(shown);
    if (shown) joinField_->blur();
    matches_->setTitle(shown ? "Back" : "Matches");
}

bool FriendPanel::matchesShown() const {
    return !matchesView_->isHidden();
}

void FriendPanel::showNotify(bool offer, const std::string& line) {
    notify_->setHidden(!offer);
    notifyNote_->setText(line);
}

void FriendPanel::turnPressed() {
    int next = 0;
    for (std::size_t i = 0; i < std::size(kTurnChoices); ++i) {
        if (kTurnChoices[i] == turnDays_) next = kTurnChoices[(i + 1) % std::size(kTurnChoices)];
    }
    turnDays_ = next;
    turn_->setTitle(turnLimitText(turnDays_));
}

FriendPanel::~FriendPanel() = default;

const std::string& FriendPanel::note() const {
    return note_->text();
}

// The show functions don't touch the note, so a message outlives a change of state until the next
// setNote.
void FriendPanel::setNote(const std::string& note) {
    note_->setText(note);
}

// The roomy frame reaches from y 50 to 200, over Invite (106 to 146) and the start of the
// invitation (from 154), so both must be hidden with it. The small one ends at 102, just above
// Invite.
void FriendPanel::explain(const std::string& text, bool roomy) {
    // Without Invite, the explanation takes its place too.
    explanation_->setFrame(Rect(20, 50, 280, roomy ? 150.0f : 52.0f));
    explanation_->setNumberOfLines(roomy ? 9 : 3);
    explanation_->setText(text);
}

// Leave is not in this group: each show function sets it separately.
void FriendPanel::setInviteShown(bool shown) {
    for (View* v :
         {static_cast<View*>(sendTitle_), static_cast<View*>(linkLabel_), static_cast<View*>(room_),
          static_cast<View*>(roomCaption_), static_cast<View*>(send_)}) {
        v->setHidden(!shown);
    }
}

void FriendPanel::setJoinShown(bool shown) {
    joinTitle_->setHidden(!shown);
    joinField_->setHidden(!shown);
    join_->setHidden(!shown);
    // A field that can no longer be seen must not keep the focus.
    if (!shown) joinField_->blur();
}

void FriendPanel::showNoServer(const std::string& howTo) {
    link_.clear();
    explain(howTo, true);
    invite_->setHidden(true);
    turn_->setHidden(true);
    watchLabel_->setHidden(true);
    setInviteShown(false);
    leave_->setHidden(true);
    setJoinShown(true);
}

void FriendPanel::showReady(const std::string& server) {
    link_.clear();
    explain("Play on two devices through " + server +
                ". Invite a friend to play Red, with this device's board settings.",
            false);
    invite_->setHidden(false);
    turn_->setHidden(false);
    watchLabel_->setHidden(true);
    setInviteShown(false);
    leave_->setHidden(true);
    setJoinShown(true);
}

void FriendPanel::showInvite(const std::string& server, const std::string& room) {
    link_ = InviteLink::link(server, room);
    explain("You play Blue. The match starts when your friend opens the link.", false);
    invite_->setHidden(true);
    turn_->setHidden(true);
    linkLabel_->setText(link_);
    room_->setText(InviteLink::formatRoomName(room));
    watchLink_ = InviteLink::watchLink(server, room);
    watchLabel_->setText("Friends may watch at " + watchLink_);
    watchLabel_->setHidden(false);
    setInviteShown(true);
    leave_->setHidden(false);
    setJoinShown(false);
}

void FriendPanel::showWaiting(const std::string& explanation) {
    link_.clear();
    explain(explanation, false);
    invite_->setHidden(true);
    turn_->setHidden(true);
    watchLabel_->setHidden(true);
    setInviteShown(false);
    leave_->setHidden(false);
    setJoinShown(false);
}

// Starts from showInvite and then takes parts away, so the order matters: showInvite would put
// back its own explanation and show the link again. The room name, its caption and Leave remain.
// link_ stays set.
void FriendPanel::showInRoom(const std::string& server, const std::string& room) {
    showInvite(server, room);
    explain("An online match, room " + InviteLink::formatRoomName(room) +
                ". Leave it to go back to the match on this device.",
            false);
    sendTitle_->setHidden(true);
    linkLabel_->setHidden(true);
    send_->setHidden(true);
}

void FriendPanel::invitePressed() {
    // The note goes up before the action runs, so that an action that fails at once can replace it
    // with its own message.
    setNote("Making a room...");
    if (actions_.invite) actions_.invite();
}

void FriendPanel::sendPressed() {
    if (link_.empty()) return;
    // A share sheet that opens ends the work here, without a note. If share returns false, the
    // link goes to the clipboard as in Copy mode.
    if (sending_ == Sending::Share && SystemServices::share("Play Pucklane with me", link_)) {
        return;
    }
    // Without an application there is no clipboard, and the note stays as it was.
    if (Application* app = application()) {
        app->setClipboardText(link_);
        setNote("The link is copied: paste it in a message to your friend.");
    }
}

void FriendPanel::joinPressed() {
    const std::optional<InviteLink::Invite> invite = InviteLink::parse(joinField_->text());
    if (!invite) {
        setNote(joinField_->text().empty()
                    ? "Paste your friend's invite link, or type the room name."
                    : "That isn't a whole invite link or room name (a room name has 10 letters "
                      "and digits).");
        return;
    }
    joinField_->blur();
    setNote("Joining " + InviteLink::formatRoomName(invite->room) + "...");
    if (actions_.join) actions_.join(*invite);
}

}  // namespace pucklane
