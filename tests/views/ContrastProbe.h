#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Label.h"
#include "platform/Screenshot.h"
#include "platform/View.h"

namespace pucklane::test {

// Relative luminance and contrast ratio as the web's guidelines define them.
inline double channelLuminance(std::uint32_t c8) {
    const double c = static_cast<double>(c8) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
inline double luminance(std::uint32_t rgba) {
    return 0.2126 * channelLuminance(rgba >> 24) + 0.7152 * channelLuminance((rgba >> 16) & 0xff) +
           0.0722 * channelLuminance((rgba >> 8) & 0xff);
}
inline double contrastRatio(std::uint32_t a, std::uint32_t b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a text needs: 3:1 from 24 points, or 18.7 bold; 4.5:1 below.
inline double requiredRatio(const Font& font) {
    return font.size >= 24.0f || (font.bold && font.size >= 18.7f) ? 3.0 : 4.5;
}

// The contrast of a text as drawn: the frame is drawn with and without the
// text (its backing stays), the pixels that change are the glyphs', and each
// fully inked one is compared with what lay behind it at the same place.
// The answer is the 10th percentile of those, so a textured backing counts
// where it is worst but a stray edge pixel does not. 0 when nothing drew.
class ContrastProbe {
  public:
    explicit ContrastProbe(Application& app) : app_(app) {}

    double textContrast(const Rect& windowRect, const std::function<void(bool)>& showText) {
        showText(true);
        const Screenshot with = app_.captureFrame();
        showText(false);
        const Screenshot without = app_.captureFrame();
        showText(true);
        const float s = app_.pixelScale();
        const int x0 = std::max(0, static_cast<int>(std::floor(windowRect.origin.x * s)) - 4);
        const int y0 = std::max(0, static_cast<int>(std::floor(windowRect.origin.y * s)) - 4);
        const int x1 =
            std::min(with.width(), static_cast<int>(std::ceil(windowRect.maxX() * s)) + 4);
        const int y1 =
            std::min(with.height(), static_cast<int>(std::ceil(windowRect.maxY() * s)) + 4);
        struct Px {
            double diff;
            double ratio;
        };
        std::vector<Px> changed;
        double most = 0.0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t a = with.pixel(x, y);
                const std::uint32_t b = without.pixel(x, y);
                if (a == b) continue;
                const double d =
                    std::fabs(luminance(a) - luminance(b)) +
                    std::abs(static_cast<int>(a >> 24) - static_cast<int>(b >> 24)) / 255.0 +
                    std::abs(static_cast<int>((a >> 16) & 0xff) -
                             static_cast<int>((b >> 16) & 0xff)) /
                        255.0 +
                    std::abs(static_cast<int>((a >> 8) & 0xff) -
                             static_cast<int>((b >> 8) & 0xff)) /
                        255.0;
                changed.push_back({d, contrastRatio(a, b)});
                most = std::max(most, d);
            }
        }
        std::vector<double> inked;
        for (const Px& p : changed) {
            if (p.diff >= most * 0.9) inked.push_back(p.ratio);
        }
        if (inked.empty()) return 0.0;
        std::sort(inked.begin(), inked.end());
        return inked[inked.size() / 10];
    }

    double labelContrast(Label& label) {
        const std::string text = label.text();
        return textContrast(label.convertRectToWindow(label.bounds()),
                            [&](bool shown) { label.setText(shown ? text : std::string()); });
    }
    double buttonContrast(Button& button) {
        const std::string title = button.title();
        return textContrast(button.convertRectToWindow(button.bounds()),
                            [&](bool shown) { button.setTitle(shown ? title : std::string()); });
    }

  private:
    Application& app_;
};

// Every visible label with text, and every button, under `root`.
inline void forEachText(View& root, const std::function<void(Label&)>& onLabel,
                        const std::function<void(Button&)>& onButton) {
    if (root.isHidden() || root.alpha() <= 0.0f) return;
    if (auto* label = dynamic_cast<Label*>(&root)) {
        if (!label->text().empty()) onLabel(*label);
    }
    if (auto* button = dynamic_cast<Button*>(&root)) {
        if (!button->title().empty()) onButton(*button);
    }
    for (const auto& child : root.subviews()) forEachText(*child, onLabel, onButton);
}

}  // namespace pucklane::test
