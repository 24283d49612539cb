#pragma once

#include <memory>
#include <string>

namespace pucklane {

// The desktop's notifications (org.freedesktop.Notifications on the session
// bus, through libnotify), for telling a player away from the window that
// it is their turn. Shown on a thread of its own, so a slow or missing
// service never holds the game up; a notification not yet shown gives way
// to a newer one, and each replaces the last on screen. Without a service,
// or in a build without the library, nothing shows and nothing is said.
class DesktopNotifier {
  public:
    DesktopNotifier();
    ~DesktopNotifier();
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    void notify(const std::string& summary, const std::string& body);
    // Whether this build can show notifications at all.
    static bool isBuiltIn();

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace pucklane
