#include "ThrowButtons.h"

#include <algorithm>
#include <memory>
#include <string>

#include "KeyboardThrow.h"
#include "platform/Button.h"

namespace pucklane {

namespace {

constexpr float kGap = 4.0f;
constexpr float kBottom = 6.0f;  // clear of the screen's edge
// The aim and strength buttons' least width: a finger's.
constexpr float kLeastSmall = 44.0f;

}  // namespace

ThrowButtons::ThrowButtons(const Rect& area, KeyboardThrow& keys)
    : View(Rect(area.minX(), area.maxY() - kHeight - kBottom, area.size.width, kHeight)),
      keys_(&keys) {
    // Aim and strength as pairs, Throw widest, at the right hand.
    const char* titles[] = {"\xE2\x97\x80", "\xE2\x96\xB6", "\xE2\x88\x92", "+", "Throw"};
    const float w = area.size.width;
    const float small = std::max(kLeastSmall, (w - 6.0f * kGap) * 0.16f);
    const float wide = w - 6.0f * kGap - 4.0f * small;
    float x = kGap;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const float bw = i + 1 == buttons_.size() ? wide : small;
        auto b = std::make_unique<Button>(Rect(x, 0.0f, bw, kHeight), titles[i]);
        b->setFont(Font::boldSystem(i + 1 == buttons_.size() ? 15.0f : 20.0f));
        const auto index = static_cast<Index>(i);
        b->setAction([this, index](View&) {
            switch (index) {
                case AimLeft:
                case AimRight:
                    keys_->stepAim(index == AimRight ? 1 : -1);
                    break;
                case Weaker:
                case Stronger:
                    keys_->stepStrength(index == Stronger ? 1 : -1);
                    break;
                case Throw:
                    keys_->throwNow();
                    break;
            }
        });
        buttons_[i] = addSubview(std::move(b));
        x += bw + kGap;
    }
    setHidden(true);
}

void ThrowButtons::turnSetUp(const Board&, PuckColor side, bool computer) {
    setHidden(computer || (onlySide_ && side != *onlySide_));
}

void ThrowButtons::throwLaunched(const Board&) {
    setHidden(true);
}

}  // namespace pucklane
