#pragma once

#include <functional>
#include <string>

#include "platform/View.h"

namespace pucklane {

class Button;
class Label;
class MainView;

// The online match's line over the foot of the board: whose turn it is in
// people's words ("Your turn", "Red is throwing"), the connection
// ("Can't reach the server, trying again"), and after the match a Rematch button. Takes touches
// only on the button.
class OnlineBanner final : public View {
  public:
    explicit OnlineBanner(const Rect& frame, std::function<void()> rematch);
    // Its place on `game`: over the board's wood, near its foot, between the
    // puck to throw and the waiting row. A long note takes two lines there.
    static Rect frameIn(const MainView& game);

    // `urgent` for a connection problem: drawn in a warning colour.
    void setNote(const std::string& note, bool urgent);
    const std::string& note() const;
    void setRematchShown(bool shown);
    bool isRematchShown() const;
    Button* rematchButton() const { return rematch_; }
    Label* noteLabel() const { return label_; }

    bool pointInside(Point p) const override;

  private:
    Label* label_ = nullptr;
    Button* rematch_ = nullptr;
};

}  // namespace pucklane
