#include "HowToPlayView.h"

#include <memory>
#include <string>
#include <utility>

#include "platform/Label.h"
#include "platform/Painter.h"

namespace pucklane {

namespace {

using overlay::kBackground;
using overlay::kText;
constexpr Color kWood{0.86f, 0.70f, 0.47f, 1.0f};
constexpr Color kWoodBehind{0.74f, 0.58f, 0.38f, 1.0f};  // the throwing side of the foul line
constexpr Color kLine = Color::black();
constexpr Color kValue{0.25f, 0.16f, 0.07f, 1.0f};
constexpr Color kBluePuck{0.14f, 0.36f, 0.90f, 1.0f};
constexpr Color kRedPuck{0.86f, 0.14f, 0.12f, 1.0f};

// The far end of the board, drawn to scale down to the second zone line,
// then shortened (the one-point zone is most of the board) to the foul line.
class ScoringEndDrawing final : public View {
  public:
    explicit ScoringEndDrawing(const Rect& frame) : View(frame) {
        setUserInteractionEnabled(false);
    }

  protected:
    void draw(Painter& p) const override {
        const float w = bounds().size.width;
        const float h = bounds().size.height;
        const float unit = w;      // points per board unit, as wide as the board
        const float edge = 18.0f;  // the far edge; above it lies off the board
        const float line3 = edge + 0.3f * unit;
        const float line2 = edge + 0.6f * unit;
        const float foul = h - 44.0f;
        const float gap = line2 + (foul - line2) * 0.5f;  // where the board is shortened
        const float puck = 0.15f * unit;

        p.fillRect(Rect(0.0f, edge, w, foul - edge), kWood);
        p.fillRect(Rect(0.0f, foul, w, h - foul), kWoodBehind);
        // The shortening: a strip of background across the one-point zone.
        p.fillRect(Rect(0.0f, gap - 3.0f, w, 6.0f), kBackground);
        for (float y : {line3, line2, foul}) p.fillRect(Rect(0.0f, y, w, 1.0f), kLine);
        p.fillRect(Rect(0.0f, foul + 2.0f, w, 1.0f), kLine);  // the foul line drawn double

        const Font big = Font::boldSystem(22.0f);
        const Font small = Font::system(10.0f);
        auto value = [&](const std::string& text, float top, float bottom) {
            p.drawText(text, big, kValue, Rect(0.0f, top, w, bottom - top), TextAlignment::Center);
        };
        value("3", edge, line3);
        value("2", line3, line2);
        value("1", line2, gap - 3.0f);
        value("1", gap + 3.0f, foul);
        p.drawText("foul line", small, kLine, Rect(4.0f, foul - 14.0f, w, 12.0f),
                   TextAlignment::Left);
        p.drawText("short: removed", small, kValue, Rect(0.0f, foul + 4.0f, w, h - foul - 4.0f),
                   TextAlignment::Center);
        p.drawText("far edge", small, kText, Rect(0.0f, 0.0f, w, edge - 2.0f),
                   TextAlignment::Center);

        // A puck over the edge scores 4; one across a line scores the zone behind it.
        auto disc = [&](float cx, float cy, Color c, const char* label) {
            const Rect r(cx - puck * 0.5f, cy - puck * 0.5f, puck, puck);
            p.fillRoundedRect(r, puck * 0.5f, c);
            p.drawText(label, Font::boldSystem(11.0f), Color::white(), r, TextAlignment::Center);
        };
        disc(w * 0.2f, edge, kRedPuck, "4");
        disc(w * 0.78f, line3 + puck * 0.5f + 2.0f, kBluePuck, "2");
        disc(w * 0.3f, line2 - puck * 0.5f - 3.0f, kRedPuck, "2");
    }
};

std::string rulesText(int gamePoints, const std::string& howToThrow) {
    return "\xE2\x80\xA2 A round is eight throws: Blue and Red take turns, four pucks "
           "each.\n"
           "\xE2\x80\xA2 " +
           (howToThrow.empty()
                ? std::string("Drag your puck up the board and let go while it moves")
                : howToThrow) +
           ".\n"
           "\xE2\x80\xA2 Only the side whose front puck lies nearer the far end "
           "scores.\n"
           "\xE2\x80\xA2 Each of its pucks ahead of the other side's front puck scores 1 to "
           "4, by the zone it lies wholly in.\n"
           "\xE2\x80\xA2 Pucks short of the foul line are fouls and removed; so are pucks off "
           "the board, unless the bumpers are on.\n"
           "\xE2\x80\xA2 The first side to " +
           std::to_string(gamePoints) + " points wins the match.";
}

}  // namespace

HowToPlayView::HowToPlayView(int gamePoints, std::function<void()> done,
                             const std::string& howToThrow)
    : OverlayPage("How to play", std::move(done)) {
    addSubview(std::make_unique<ScoringEndDrawing>(Rect(16.0f, kTop, 112.0f, kBottom - kTop)));

    auto rules = std::make_unique<Label>(Rect(140.0f, kTop, 166.0f, kBottom - kTop),
                                         rulesText(gamePoints, howToThrow));
    rules->setTextColor(overlay::kText);
    rules->setFont(Font::system(12.0f));
    rules->setNumberOfLines(0);
    addSubview(std::move(rules));
}

HowToPlayView* HowToPlayView::present(Application& app, int gamePoints, std::function<void()> done,
                                      const std::string& howToThrow) {
    return OverlayPage::present(
        app, std::make_unique<HowToPlayView>(gamePoints, std::move(done), howToThrow));
}

}  // namespace pucklane
