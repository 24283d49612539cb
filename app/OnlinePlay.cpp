#include "app/OnlinePlay.h"

#include "platform/Application.h"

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

}  // namespace

OnlinePlay::OnlinePlay(Application& app, const std::string& folder, Start start)
    : app_(app), place_(folder) {
    if (start.server) {
        useServer(*start.server);
    } else if (start.join && !start.join->server.empty()) {
        useServer(start.join->server);
    } else if (std::optional<std::string> remembered = place_.server()) {
        server_ = *remembered;
    }
}

OnlinePlay::~OnlinePlay() = default;

void OnlinePlay::useServer(const std::string& server) {
    if (server == server_) return;
    server_ = server;
    place_.rememberServer(server_);
}

void OnlinePlay::openPanel(View& screen) {
    if (panel_.get() != nullptr) return;
    FriendPanel::Actions actions;
    actions.invite = [this] { invite(); };
    actions.join = [this](const InviteLink::Invite& i) { join(i); };
    actions.leave = [this] { leave(); };
    actions.done = [this] {
        if (View* panel = panel_.get()) {
            std::unique_ptr<View> gone = panel->removeFromSuperview();
            // Destroyed once the button's event is over, not under it.
            app_.runLoop().scheduleTimer(0.0, false,
                                         [held = std::shared_ptr<View>(std::move(gone))] {});
        }
    };
    auto panel = std::make_unique<FriendPanel>(screen.bounds(), std::move(actions), sendingHere());
    panel_ = screen.addSubview(std::move(panel))->ref();
    showState();
}

void OnlinePlay::showState() {
    FriendPanel* p = panel();
    if (p == nullptr) return;
    if (server_.empty()) {
        p->showNoServer(kNoServer);
    } else {
        p->showReady(server_);
    }
}

void OnlinePlay::invite() {
    if (FriendPanel* p = panel()) {
        p->setNote("This build can't reach a match server yet.");
    }
}

void OnlinePlay::join(const InviteLink::Invite& invite) {
    FriendPanel* p = panel();
    if (invite.server.empty() && server_.empty()) {
        if (p != nullptr) {
            p->setNote("Which server is that room on? Paste the whole invite link instead.");
        }
        return;
    }
    if (!invite.server.empty()) useServer(invite.server);
    if (p != nullptr) p->setNote("This build can't reach a match server yet.");
}

void OnlinePlay::leave() {
    place_.forgetSeat();
    showState();
}

}  // namespace pucklane
