#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Color.h"

namespace pucklane {

// A captured frame: pixels, row by row from the top left, as 0xRRGGBBAA.
class Screenshot {
  public:
    Screenshot() = default;
    Screenshot(int width, int height, std::vector<std::uint32_t> pixels);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return pixels_.empty(); }
    // 0 outside the picture.
    std::uint32_t pixel(int x, int y) const;
    Color color(int x, int y) const;
    // How many pixels of the rectangle differ from `rgba` by more than
    // `tolerance` in some channel.
    int countDiffering(int x, int y, int w, int h, std::uint32_t rgba, int tolerance = 0) const;

    bool savePng(const std::string& path) const;

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
};

}  // namespace pucklane
