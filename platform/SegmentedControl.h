#pragma once

#include <string>
#include <vector>

#include "platform/Control.h"

namespace pucklane {

// A row of segments with titles, one of them selected (or none, -1). A tap
// selects the segment it lifts on; the action goes out when the selection
// changes by touch, not when the program sets it.
class SegmentedControl : public Control {
  public:
    explicit SegmentedControl(const Rect& frame = {}, std::vector<std::string> titles = {});

    int numberOfSegments() const { return int(titles_.size()); }
    std::string titleForSegment(int index) const;  // "" outside the segments
    void setTitle(int index, std::string title);
    int selectedSegment() const { return selected_; }
    // An index outside the segments selects none (-1).
    void setSelectedSegment(int index);

    int segmentAt(Point p) const;  // -1 outside the segments' width

  protected:
    void draw(Painter& painter) const override;
    void trackingEnded(const Touch& touch, bool inside) override;
    // Space or Enter selects the next segment, round; the arrows step.
    void activated() override;
    bool adjust(int direction) override;

  private:
    std::vector<std::string> titles_;
    int selected_ = -1;
};

}  // namespace pucklane
