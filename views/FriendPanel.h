#pragma once

#include <functional>
#include <memory>
#include <string>

#include "net/InviteLink.h"
#include "platform/View.h"

namespace pucklane {

class Button;
class Label;
class TextField;

// "Play a friend", over the settings screen: Invite (then the link to send,
// the room name to read aloud, Copy or Share), Join (a pasted link or a
// typed room name) and Leave. It knows no network: what the buttons ask for
// goes to its actions, and whoever runs the online match tells it what to
// show.
class FriendPanel final : public View {
  public:
    std::string accessibilityDialog() const override { return "Play a friend"; }
    struct Actions {
        std::function<void()> invite;
        // A link or room name, already checked; `server` empty for a room name.
        std::function<void(const InviteLink::Invite&)> join;
        std::function<void()> leave;
        std::function<void()> done;  // back to the settings
    };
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

    // The buttons' work, also for tests.
    void invitePressed();
    void sendPressed();
    void joinPressed();

  private:
    void explain(const std::string& text, bool roomy);
    void setJoinShown(bool shown);
    void setInviteShown(bool shown);

    Actions actions_;
    Sending sending_;
    std::string link_;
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
