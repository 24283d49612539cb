#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/OnlinePlace.h"
#include "platform/View.h"
#include "views/FriendPanel.h"
#include "views/InviteLink.h"

namespace pucklane {

class Application;

// Playing a friend on another device: which server, the "Play a friend"
// panel over the settings screen, and what its buttons start.
class OnlinePlay {
  public:
    struct Start {
        std::optional<std::string> server;       // given on the command line
        std::optional<InviteLink::Invite> join;  // a link to join at launch
    };

    // `folder`: the saved game's, where the server and the seat are kept.
    OnlinePlay(Application& app, const std::string& folder, Start start);
    ~OnlinePlay();

    // The server Invite uses: the one given, else a joined link's host, else
    // the one remembered; empty when there is none. A server given or taken
    // from a link is remembered for the next launch.
    const std::string& server() const { return server_; }
    const OnlinePlace& place() const { return place_; }

    // Puts the panel over `screen` (the settings screen's root).
    void openPanel(View& screen);
    FriendPanel* panel() const { return static_cast<FriendPanel*>(panel_.get()); }

    // What the person asked for on the panel.
    void invite();
    void join(const InviteLink::Invite& invite);
    void leave();

  private:
    void useServer(const std::string& server);
    void showState();

    Application& app_;
    OnlinePlace place_;
    std::string server_;
    View::Ref panel_;
};

}  // namespace pucklane
