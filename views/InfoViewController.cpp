#include "InfoViewController.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/Button.h"
#include "platform/Control.h"
#include "platform/Label.h"
#include "platform/SegmentedControl.h"
#include "platform/Slider.h"
#include "platform/Switch.h"
#include "record/GameInfo.h"

namespace pucklane {

namespace {

constexpr Color kBackground{0.12f, 0.14f, 0.18f, 1.0f};
constexpr Color kText{0.92f, 0.92f, 0.92f, 1.0f};

// The record's settings in the order of their rows: by control tag.
std::vector<const SettingField*> fieldsByTag() {
    std::vector<const SettingField*> fields;
    for (const SettingField& f : GameInfo::settingFields()) fields.push_back(&f);
    std::sort(fields.begin(), fields.end(),
              [](const SettingField* a, const SettingField* b) { return a->tag < b->tag; });
    return fields;
}

const SettingField* fieldWithTag(int tag) {
    for (const SettingField& f : GameInfo::settingFields()) {
        if (f.tag == tag) return &f;
    }
    return nullptr;
}

}  // namespace

InfoViewController::InfoViewController(GameInfo& gi, std::function<void(View&)> flipBack)
    : gi_(&gi), flipBack_(std::move(flipBack)) {}

InfoView* InfoViewController::view() {
    if (view_ == nullptr) {
        std::unique_ptr<InfoView> view = loadView();
        view_ = view.get();
        ownedView_ = std::move(view);
        viewDidLoad();
    }
    return view_;
}

std::unique_ptr<View> InfoViewController::takeView() {
    view();
    return std::move(ownedView_);
}

void InfoViewController::returnView(std::unique_ptr<View> view) {
    if (view.get() == view_) {
        ownedView_ = std::move(view);
    }
}

// The screen, laid out on the 320 x 460 area: a title, a row per setting
// with its label on the left, and the two buttons at the bottom.
std::unique_ptr<InfoView> InfoViewController::loadView() {
    auto root = std::make_unique<InfoView>(Rect(0.0f, 0.0f, 320.0f, 460.0f));
    root->setBackgroundColor(kBackground);

    auto title = std::make_unique<Label>(Rect(0.0f, 12.0f, 320.0f, 32.0f), "Settings");
    title->setTextAlignment(TextAlignment::Center);
    title->setTextColor(kText);
    root->addSubview(std::move(title));  // tag 0: the bold title font

    constexpr float kRowStep = 38.0f;
    float y = 58.0f;
    int labelTag = 1;  // row labels carry tags below the controls' range
    for (const SettingField* field : fieldsByTag()) {
        auto label = std::make_unique<Label>(Rect(20.0f, y, 130.0f, 31.0f), field->label);
        label->setTextColor(kText);
        label->setTag(labelTag++);
        root->addSubview(std::move(label));

        std::unique_ptr<Control> control;
        switch (field->kind) {
            case SettingField::Kind::Flag:
                control = std::make_unique<Switch>(Rect(249.0f, y, 51.0f, 31.0f));
                break;
            case SettingField::Kind::Position:
                control = std::make_unique<Slider>(Rect(150.0f, y + 1.0f, 150.0f, 29.0f));
                break;
            case SettingField::Kind::Target:
                // viewDidLoad takes 15 points off its height.
                control = std::make_unique<SegmentedControl>(Rect(190.0f, y, 110.0f, 44.0f),
                                                             std::vector<std::string>{"11", "21"});
                break;
        }
        control->setAction([this, field](View& sender) { settingChanged(*field, sender); });
        control->setTag(field->tag);
        root->addSubview(std::move(control));
        y += kRowStep;
    }

    auto resume = std::make_unique<Button>(Rect(20.0f, 404.0f, 130.0f, 40.0f), "Resume");
    resume->setAction([this](View& sender) { resumePressed(sender); });
    root->addSubview(std::move(resume));
    auto newGame = std::make_unique<Button>(Rect(170.0f, 404.0f, 130.0f, 40.0f), "New Game");
    newGame->setAction([this](View& sender) { newgamePressed(sender); });
    root->addSubview(std::move(newGame));
    if (playFriend_) {
        auto friendButton =
            std::make_unique<Button>(Rect(204.0f, 14.0f, 108.0f, 28.0f), "Play a friend");
        friendButton->setFont(Font::boldSystem(13.0f));
        friendButton->setAction([this](View&) { playFriend_(*view_); });
        root->addSubview(std::move(friendButton));
    }
    return root;
}

void InfoViewController::viewDidLoad() {
    View& root = *view_;
    for (std::size_t i = 0; i < root.subviews().size(); ++i) {
        View* child = root.subviews()[i].get();
        if (auto* label = dynamic_cast<Label*>(child)) {
            label->setFont(label->tag() == 0 ? Font::boldSystem(16.0f) : Font::system(14.0f));
        }
        if (auto* segments = dynamic_cast<SegmentedControl*>(child)) {
            Rect f = segments->frame();
            f.size.height -= 15.0f;
            segments->setFrame(f);
        }
        const SettingField* field = fieldWithTag(child->tag());
        if (field == nullptr) continue;
        switch (field->kind) {
            case SettingField::Kind::Flag:
                if (auto* s = dynamic_cast<Switch*>(child)) s->setOn(gi_->flag(*field));
                break;
            case SettingField::Kind::Position:
                if (auto* s = dynamic_cast<Slider*>(child))
                    s->setValue(static_cast<float>(gi_->position(*field)));
                break;
            case SettingField::Kind::Target:
                // 11 and 21 select their segments; any other stored target
                // shows as the nearer of the two.
                if (auto* s = dynamic_cast<SegmentedControl*>(child))
                    s->setSelectedSegment(gi_->target(*field) <= 16 ? 0 : 1);
                break;
        }
    }
}

void InfoViewController::settingChanged(const SettingField& field, View& sender) {
    switch (field.kind) {
        case SettingField::Kind::Flag:
            gi_->setFlag(field, static_cast<Switch&>(sender).isOn());
            break;
        case SettingField::Kind::Position:
            gi_->setPosition(field, static_cast<double>(static_cast<Slider&>(sender).value()));
            break;
        case SettingField::Kind::Target:
            gi_->setTarget(field,
                           static_cast<SegmentedControl&>(sender).selectedSegment() == 0 ? 11 : 21);
            break;
    }
}

void InfoViewController::resumePressed(View& sender) {
    flipBack_(sender);
}

void InfoViewController::newgamePressed(View& sender) {
    gi_->resetMatch();
    flipBack_(sender);
}

}  // namespace pucklane
