#include "views/FriendPanel.h"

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
    button->setAction([pressed = std::move(pressed)](View&) { pressed(); });
    return parent.addSubview(std::move(button));
}

}  // namespace

// Top to bottom on the 320 x 460 screen: the title with Done, what this is
// (or what to do without a server), Invite, the invitation (link, room name,
// Copy/Share, Leave), then Join, and a note at the foot.
FriendPanel::FriendPanel(const Rect& frame, Actions actions, Sending sending)
    : View(frame), actions_(std::move(actions)), sending_(sending) {
    setBackgroundColor(kBackground);
    addLabel(*this, Rect(0, 12, 320, 32), "Play a friend", Font::boldSystem(16.0f), kText, 1,
             TextAlignment::Center);
    done_ = addButton(*this, Rect(8, 14, 64, 28), "Done", [this] {
        if (actions_.done) actions_.done();
    });
    explanation_ = addLabel(*this, Rect(20, 50, 280, 52), "", Font::system(13.0f), kDim, 3);
    invite_ =
        addButton(*this, Rect(20, 106, 280, 40), "Invite a friend", [this] { invitePressed(); });

    sendTitle_ = addLabel(*this, Rect(20, 154, 280, 20),
                          "Send your friend this link:", Font::system(13.0f), kDim);
    linkLabel_ = addLabel(*this, Rect(20, 174, 280, 34), "", Font::system(12.0f), kText, 2);
    room_ = addLabel(*this, Rect(20, 210, 280, 34), "", Font::boldSystem(24.0f), kRoom, 1,
                     TextAlignment::Center);
    roomCaption_ = addLabel(*this, Rect(20, 246, 280, 18), "the room's name, to read aloud",
                            Font::system(12.0f), kDim, 1, TextAlignment::Center);
    send_ = addButton(*this, Rect(20, 268, 134, 38), sending_ == Sending::Share ? "Share" : "Copy",
                      [this] { sendPressed(); });
    leave_ = addButton(*this, Rect(166, 268, 134, 38), "Leave", [this] {
        if (actions_.leave) actions_.leave();
    });

    joinTitle_ = addLabel(*this, Rect(20, 318, 280, 20),
                          "Invited? Paste the link or the room:", Font::system(13.0f), kDim);
    auto field = std::make_unique<TextField>(Rect(20, 342, 196, 38), "link or room name");
    field->setAction([this](View&) { joinPressed(); });
    joinField_ = addSubview(std::move(field));
    join_ = addButton(*this, Rect(224, 342, 76, 38), "Join", [this] { joinPressed(); });

    note_ = addLabel(*this, Rect(20, 392, 280, 56), "", Font::system(13.0f), kText, 3,
                     TextAlignment::Center);
    setInviteShown(false);
}

FriendPanel::~FriendPanel() = default;

const std::string& FriendPanel::note() const {
    return note_->text();
}

void FriendPanel::setNote(const std::string& note) {
    note_->setText(note);
}

void FriendPanel::explain(const std::string& text, bool roomy) {
    // Without Invite, the explanation takes its place too.
    explanation_->setFrame(Rect(20, 50, 280, roomy ? 150.0f : 52.0f));
    explanation_->setNumberOfLines(roomy ? 9 : 3);
    explanation_->setText(text);
}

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
    if (!shown) joinField_->blur();
}

void FriendPanel::showNoServer(const std::string& howTo) {
    link_.clear();
    explain(howTo, true);
    invite_->setHidden(true);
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
    setInviteShown(false);
    leave_->setHidden(true);
    setJoinShown(true);
}

void FriendPanel::showInvite(const std::string& server, const std::string& room) {
    link_ = InviteLink::link(server, room);
    explain("You play Blue. The match starts when your friend opens the link.", false);
    invite_->setHidden(true);
    linkLabel_->setText(link_);
    room_->setText(InviteLink::formatRoomName(room));
    setInviteShown(true);
    leave_->setHidden(false);
    setJoinShown(false);
}

void FriendPanel::showWaiting(const std::string& explanation) {
    link_.clear();
    explain(explanation, false);
    invite_->setHidden(true);
    setInviteShown(false);
    leave_->setHidden(false);
    setJoinShown(false);
}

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
    setNote("Making a room...");
    if (actions_.invite) actions_.invite();
}

void FriendPanel::sendPressed() {
    if (link_.empty()) return;
    if (sending_ == Sending::Share && SystemServices::share("Play Pucklane with me", link_)) {
        return;
    }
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
