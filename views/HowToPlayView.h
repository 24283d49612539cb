#pragma once

#include <functional>
#include <string>

#include "OverlayPage.h"

namespace pucklane {

// The rules in a few lines beside a drawing of the scoring end: its zones
// with their values, the far edge a puck may overhang for 4, and the foul
// line. A page of its own over whatever screen shows.
class HowToPlayView final : public OverlayPage {
  public:
    // `gamePoints`: the match target the page names; `howToThrow`, when
    // given, how a throw is made (keys or buttons) in place of the drag.
    HowToPlayView(int gamePoints, std::function<void()> done, const std::string& howToThrow = {});

    // Shows the page over `app`'s window.
    static HowToPlayView* present(Application& app, int gamePoints, std::function<void()> done = {},
                                  const std::string& howToThrow = {});
};

}  // namespace pucklane
