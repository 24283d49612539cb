#pragma once

#include <deque>
#include <string>

#include "platform/View.h"

namespace pucklane {

class Application;
class Label;

// The settings screen's list of the last few things the game said (the
// notes over the board and the spoken match), newest first, for a player
// who missed one. A section's panel; it grows with its lines.
class RecentNotes final : public View {
  public:
    static constexpr float kWidth = 320.0f;
    static constexpr std::size_t kShown = 5;

    RecentNotes(Point origin, Application& app);

    // Shows `notes` (oldest first, as kept), the last kShown of them.
    void refresh(const std::deque<std::string>& notes);
    const std::string& text() const;

  private:
    Application* app_;
    Label* list_ = nullptr;
};

}  // namespace pucklane
