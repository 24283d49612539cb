#pragma once

#include <string>

#include "platform/View.h"

namespace pucklane {

// Shows a PNG of the resources folder stretched over its bounds; a missing
// image shows nothing. Takes no touches unless told to.
class ImageView : public View {
  public:
    explicit ImageView(const Rect& frame = {}, std::string imageName = {});

    const std::string& imageName() const { return imageName_; }
    void setImageName(std::string name) { imageName_ = std::move(name); }

  protected:
    void draw(Painter& painter) const override;

  private:
    std::string imageName_;
};

}  // namespace pucklane
