#include "InfoViewController.h"

#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Control.h"
#include "platform/Label.h"
#include "platform/SegmentedControl.h"
#include "platform/Slider.h"
#include "platform/Switch.h"
#include "record/GameInfo.h"
#include "views/SettingsList.h"

namespace pucklane {

namespace {

constexpr Color kBackground{0.12f, 0.14f, 0.18f, 1.0f};
constexpr Color kText{0.92f, 0.92f, 0.92f, 1.0f};

// The screen's own sections and their settings, by record key: the match's
// first, in the order of their tags.
struct Section {
    const char* title;
    std::array<const char*, 10> keys;  // null ends the list
};
const Section kSections[] = {
    {"Match",
     {"isBlueComputer", "isRedComputer", "aiDifficulty", "aiChampion", "friction", "elasticity",
      "boardHeight", "gamePoints", "bumpers", nullptr}},
    {"Sound and touch", {"soundOn", "vibration", nullptr}},
    {"Seeing and motion", {"reduceMotion", "largerText", nullptr}},
    {"Hearing and reading", {"speakMatch", "keepNotes", nullptr}},
};

const SettingField* fieldWithKey(const std::string& key) {
    for (const SettingField& f : GameInfo::settingFields()) {
        if (key == f.key) return &f;
    }
    return nullptr;
}

// Searches depth first, the view itself before its children, and returns the first match. Labels
// are passed over, so a row's label can't be taken for a control.
View* findTagged(View& root, int tag) {
    if (root.tag() == tag && dynamic_cast<Label*>(&root) == nullptr) return &root;
    for (const auto& child : root.subviews()) {
        if (View* v = findTagged(*child, tag)) return v;
    }
    return nullptr;
}

// Visits a view before its descendants, and leaves out the root itself. A visit must not remove
// the view it is given, as the walk goes on into it.
void forEachDescendant(View& root, const std::function<void(View&)>& visit) {
    // The count is read afresh at each step: a visit may add views.
    for (std::size_t i = 0; i < root.subviews().size(); ++i) {
        View& child = *root.subviews()[i];
        visit(child);
        forEachDescendant(child, visit);
    }
}

const SettingField* fieldWithTag(int tag) {
    for (const SettingField& f : GameInfo::settingFields()) {
        if (f.tag == tag) return &f;
    }
    return nullptr;
}

}  // namespace

// Turns a slider position from 0 to 1 into the shown number. Board height runs from 3.50 to 6.00,
// friction from 0.01 to 1.99 and elasticity from 0.51 to 1.00; a height position of 0.4 reads
// "4.50 long". The scaling is for the text alone: the record is given the bare position.
std::string settingValueText(const SettingField& field, float value) {
    // Skill as the position the computer's strength table uses; the others
    // in their own units.
    const std::string key = field.key;
    const double v = static_cast<double>(value);
    char text[32];
    if (key == "boardHeight") {
        std::snprintf(text, sizeof text, "%.2f long", 3.5 + 2.5 * v);
    } else if (key == "friction") {
        std::snprintf(text, sizeof text, "%.2f", 0.01 + 1.98 * v);
    } else if (key == "elasticity") {
        std::snprintf(text, sizeof text, "%.2f", 0.51 + 0.49 * v);
    } else {
        std::snprintf(text, sizeof text, "%.2f", v);
    }
    return text;
}

// Keeps a pointer to the record, which must outlive the controller. flipBack must be callable,
// since the two buttons call it without a check.
InfoViewController::InfoViewController(GameInfo& gi, std::function<void(View&)> flipBack)
    : gi_(&gi), flipBack_(std::move(flipBack)) {}

InfoView* InfoViewController::view() {
    if (view_ == nullptr) {
        std::unique_ptr<InfoView> view = loadView();
        // view_ is set before viewDidLoad, which works through it. During loadView it is still
        // null, so a section builder must not call view() or controlWithTag(): that would start a
        // second build.
        view_ = view.get();
        ownedView_ = std::move(view);
        viewDidLoad();
    }
    return view_;
}

// Calls view() first so that a view never shown before gets built. Afterwards ownedView_ is empty,
// and another takeView gives null until returnView; view_ still points at the view, so the new
// owner must keep it alive.
std::unique_ptr<View> InfoViewController::takeView() {
    view();
    return std::move(ownedView_);
}

// Takes back just the controller's own view; a different one is destroyed when the call ends.
void InfoViewController::returnView(std::unique_ptr<View> view) {
    if (view.get() == view_) {
        ownedView_ = std::move(view);
    }
}

// The screen on the 320 x 460 area: a title, the scrolling list of
// sections, and under it, always in reach, the two buttons.
std::unique_ptr<InfoView> InfoViewController::loadView() {
    auto root = std::make_unique<InfoView>(Rect(0.0f, 0.0f, 320.0f, 460.0f));
    root->setBackgroundColor(kBackground);
    valueLabels_.clear();

    // With "Play a friend" beside it the title moves to the left edge, where
    // the sections' titles start, so the two don't crowd each other.
    auto title = playFriend_ ? std::make_unique<Label>(Rect(16.0f, 6.0f, 160.0f, 32.0f), "Settings")
                             : std::make_unique<Label>(Rect(0.0f, 4.0f, 320.0f, 32.0f), "Settings");
    title->setTextAlignment(playFriend_ ? TextAlignment::Left : TextAlignment::Center);
    title->setTextColor(kText);
    root->addSubview(std::move(title));  // tag 0: the bold title font

    // Under the title bar, and under "Play a friend" where it shows.
    const float listTop = playFriend_ ? 50.0f : 40.0f;
    auto list = std::make_unique<SettingsList>(Rect(0.0f, listTop, 320.0f, 392.0f - listTop));
    list->setClipsToBounds(true);
    list_ = root->addSubview(std::move(list));
    int labelTag = 100;  // row labels carry tags beyond the controls' range
    for (const Section& section : kSections) {
        SettingsSection* s = list_->addSection(section.title);
        for (const char* key : section.keys) {
            if (key == nullptr) break;
            const SettingField* field = fieldWithKey(key);
            if (field != nullptr) addSettingRow(*s, *field, labelTag++);
        }
    }
    for (const SectionBuilder& build : builders_) build(*list_);
    list_->layout();

    // A line between the list and the buttons.
    auto rule = std::make_unique<View>(Rect(0.0f, 392.0f, 320.0f, 1.0f));
    rule->setBackgroundColor(Color{0.4f, 0.42f, 0.48f, 1.0f});
    root->addSubview(std::move(rule));
    auto resume = std::make_unique<Button>(Rect(16.0f, 402.0f, 136.0f, 48.0f), "Resume");
    resume->setAction([this](View& sender) { resumePressed(sender); });
    root->addSubview(std::move(resume));
    auto newGame = std::make_unique<Button>(Rect(168.0f, 402.0f, 136.0f, 48.0f), "New game");
    newGame->setAction([this](View& sender) { newgamePressed(sender); });
    root->addSubview(std::move(newGame));
    if (playFriend_) {
        auto friendButton =
            std::make_unique<Button>(Rect(196.0f, 2.0f, 116.0f, 44.0f), "Play a friend");
        friendButton->setFont(Font::boldSystem(13.0f));
        friendButton->setAction([this](View&) { playFriend_(*view_); });
        root->addSubview(std::move(friendButton));
    }
    return root;
}

void InfoViewController::addSettingRow(SettingsSection& section, const SettingField& field,
                                       int labelTag) {
    std::unique_ptr<Control> control;
    Label* value = nullptr;
    Label** valueOut = nullptr;
    switch (field.kind) {
        case SettingField::Kind::Flag:
            control = std::make_unique<Switch>(Rect(0.0f, 0.0f, 51.0f, 44.0f));
            break;
        case SettingField::Kind::Position:
            control = std::make_unique<Slider>(Rect(0.0f, 0.0f, 288.0f, 44.0f));
            // Asks addControlRow for a value label; switches and segmented controls pass null and
            // get none.
            valueOut = &value;
            break;
        case SettingField::Kind::Target:
            // viewDidLoad takes 15 points off its height, leaving 44.
            control = std::make_unique<SegmentedControl>(Rect(0.0f, 0.0f, 120.0f, 59.0f),
                                                         std::vector<std::string>{"11", "21"});
            break;
    }
    const SettingField* f = &field;
    // The action holds a pointer into the table of fields, not a copy, so the table must outlive
    // the control.
    control->setAction([this, f](View& sender) { settingChanged(*f, sender); });
    // Tag and action are set before the control is moved into the section, after which this
    // pointer is empty.
    control->setTag(field.tag);
    section.addControlRow(field.label, std::move(control), labelTag, valueOut);
    if (value != nullptr) valueLabels_.push_back({field.tag, value});
}

void InfoViewController::addSectionBuilder(SectionBuilder builder) {
    builders_.push_back(std::move(builder));
}

// Builds the view if it doesn't exist yet.
View* InfoViewController::controlWithTag(int tag) {
    return findTagged(*view(), tag);
}

void InfoViewController::showValue(const SettingField& field, float value) {
    const std::string text = settingValueText(field, value);
    for (const ValueLabel& v : valueLabels_) {
        if (v.tag == field.tag) v.label->setText(text);
    }
    // Screen readers hear the same words as the slider's value.
    if (auto* slider = dynamic_cast<Slider*>(findTagged(*view_, field.tag))) {
        slider->setValueText(text);
    }
}

// Meant to run once for each built view, as view() does: setUp shortens segmented controls every
// time it runs, so a second run would take them from 44 to 29 points.
void InfoViewController::viewDidLoad() {
    forEachDescendant(*view_, [this](View& child) { setUp(child); });
}

// Runs for views added by section builders too: their labels get these fonts, and their segmented
// controls lose 15 points as well.
void InfoViewController::setUp(View& child) {
    if (auto* label = dynamic_cast<Label*>(&child)) {
        label->setFont(label->tag() == 0 ? Font::boldSystem(16.0f) : Font::system(14.0f));
    }
    if (auto* segments = dynamic_cast<SegmentedControl*>(&child)) {
        Rect f = segments->frame();
        f.size.height -= 15.0f;
        segments->setFrame(f);
    }
    const SettingField* field = fieldWithTag(child.tag());
    // A label may carry a tag equal to a field's; it has no state to set.
    if (field == nullptr || dynamic_cast<Label*>(&child) != nullptr) return;
    switch (field->kind) {
        case SettingField::Kind::Flag:
            if (auto* s = dynamic_cast<Switch*>(&child)) s->setOn(gi_->flag(*field));
            break;
        case SettingField::Kind::Position:
            if (auto* s = dynamic_cast<Slider*>(&child)) {
                s->setValue(static_cast<float>(gi_->position(*field)));
                // Shows the value read back from the slider, so the text agrees with what the
                // slider holds.
                showValue(*field, s->value());
            }
            break;
        // The split lies at 16, midway: 15 and 16 show as 11, 17 shows as 21.
        case SettingField::Kind::Target:
            // 11 and 21 select their segments; any other stored target
            // shows as the nearer of the two.
            if (auto* s = dynamic_cast<SegmentedControl*>(&child))
                s->setSelectedSegment(gi_->target(*field) <= 16 ? 0 : 1);
            break;
    }
}

// The casts are unchecked: sender must be the kind of control that addSettingRow makes for this
// field's kind.
void InfoViewController::settingChanged(const SettingField& field, View& sender) {
    switch (field.kind) {
        case SettingField::Kind::Flag:
            gi_->setFlag(field, static_cast<Switch&>(sender).isOn());
            break;
        case SettingField::Kind::Position:
            gi_->setPosition(field, static_cast<double>(static_cast<Slider&>(sender).value()));
            showValue(field, static_cast<Slider&>(sender).value());
            break;
        case SettingField::Kind::Target:
            gi_->setTarget(field,
                           static_cast<SegmentedControl&>(sender).selectedSegment() == 0 ? 11 : 21);
            break;
    }
    // Called after the record is written, so the listener reads the new value.
    if (changed_) changed_();
}

void InfoViewController::resumePressed(View& sender) {
    flipBack_(sender);
}

void InfoViewController::newgamePressed(View& sender) {
    Application* app = view_ != nullptr ? view_->application() : nullptr;
    if (app == nullptr) {
        startNewGame(sender);
        return;
    }
    // Asked first: the match in progress would be lost. The keyboard's
    // Return and Escape take the first button, which keeps it.
    app->showAlert("Start a new game?", "The match in progress ends, and its points are lost.",
                   {"Cancel", "New game"}, [this, from = sender.ref()](int button) {
                       if (button != 1) return;
                       View* s = from.get();
                       startNewGame(s != nullptr ? *s : *view_);
                   });
}

void InfoViewController::startNewGame(View& sender) {
    gi_->resetMatch();
    flipBack_(sender);
}

}  // namespace pucklane
