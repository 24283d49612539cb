/*
 * Lays out a fixed column of buttons, a switch and a text block, and ties them to the game record
 * and the callbacks it is given. The constructor builds the controls once and ends with refresh,
 * which reads the record and asks the callbacks what is possible now. Nothing here watches for
 * changes, so the owner must call refresh again when the record or the match has moved on.
 */
#include "LearnSection.h"

#include <string>
#include <utility>
#include <vector>

#include "OverlayPage.h"
#include "platform/Button.h"
#include "platform/Label.h"
#include "platform/Switch.h"
#include "record/GameInfo.h"

namespace pucklane {

namespace {

// An action's button: shown faint and deaf while it can't be used.
void setAvailable(Button& button, bool available) {
    button.setUserInteractionEnabled(available);
    button.setAlpha(available ? 1.0f : 0.4f);
}

Label* addText(View& parent, const Rect& frame, std::string text, Font font) {
    auto label = std::make_unique<Label>(frame, std::move(text));
    label->setTextColor(overlay::kText);
    label->setFont(font);
    return parent.addSubview(std::move(label));
}

}  // namespace

LearnSection::LearnSection(Point origin, GameInfo& gi, LearnActions actions)
    : View(Rect(origin.x, origin.y, kWidth, kHeight)), gi_(&gi), actions_(std::move(actions)) {
    auto button = [this](float y, const char* title, const std::function<void()>& action) {
        auto b = std::make_unique<Button>(Rect(20.0f, y, 280.0f, 44.0f), title);
        // The button keeps its own copy of the callback, and the test inside lets an empty one be
        // pressed without std::function throwing.
        b->setAction([action](View&) {
            if (action) action();
        });
        return addSubview(std::move(b));
    };
    // Rows are 44 points tall with 8 between them, so they start at 0, 52, 104 and 156.
    howToPlay_ = button(0.0f, "How to play", actions_.howToPlay);

    addText(*this, Rect(20.0f, 52.0f, 200.0f, 44.0f), "Aim guide", Font::system(14.0f));
    auto sw = std::make_unique<Switch>(Rect(249.0f, 52.0f, 51.0f, 44.0f));
    sw->setOn(gi.aimGuide());
    sw->setAction([this](View& sender) { gi_->setAimGuide(static_cast<Switch&>(sender).isOn()); });
    aimGuide_ = addSubview(std::move(sw));

    takeBack_ = button(104.0f, "Take back", actions_.takeBack);
    watch_ = button(156.0f, "Watch the last match", actions_.watchLastMatch);

    addText(*this, Rect(20.0f, 208.0f, 280.0f, 20.0f), "Your record", Font::boldSystem(14.0f));
    record_ =
        addText(*this, Rect(20.0f, 230.0f, 280.0f, kHeight - 230.0f), "", Font::system(12.0f));
    record_->setNumberOfLines(0);
    // Must come last: refresh uses all five control pointers set above.
    refresh();
}

void LearnSection::refresh() {
    aimGuide_->setOn(gi_->aimGuide());
    setAvailable(*howToPlay_, static_cast<bool>(actions_.howToPlay));
    // Both the action and its query must be set; the order of the tests keeps an empty query from
    // being called.
    setAvailable(*takeBack_, actions_.takeBack && actions_.canTakeBack && actions_.canTakeBack());
    setAvailable(*watch_,
                 actions_.watchLastMatch && actions_.hasLastMatch && actions_.hasLastMatch());
    std::string text;
    const std::vector<std::string> lines = gi_->results().describe();
    for (const std::string& line : lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    record_->setText(text);
    // From the top down, as tall as the lines.
    Rect f = record_->frame();
    // Three lines make 48 points. The section leaves 132 below y 230, room for eight lines; with
    // no lines the label has no height.
    f.size.height = 16.0f * static_cast<float>(lines.size());
    record_->setFrame(f);
}

}  // namespace pucklane
