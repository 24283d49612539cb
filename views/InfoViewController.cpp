#include "InfoViewController.h"

#include <utility>

#include "platform/Button.h"
#include "platform/Label.h"
#include "platform/SegmentedControl.h"
#include "platform/Slider.h"
#include "platform/Switch.h"
#include "record/GameInfo.h"

namespace pucklane {

namespace {

constexpr Color kBackground{0.12f, 0.14f, 0.18f, 1.0f};
constexpr Color kText{0.92f, 0.92f, 0.92f, 1.0f};

template <class T>
T* addControl(View& root, std::unique_ptr<T> control, int tag) {
    control->setTag(tag);
    return root.addSubview(std::move(control));
}

}  // namespace

InfoViewController::InfoViewController(std::string nibName, GameInfo& gi,
                                       std::function<void(View&)> flipBack)
    : nibName_(std::move(nibName)), gi_(&gi), flipBack_(std::move(flipBack)) {}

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

    struct Row {
        const char* text;
        int tag;
        enum { SwitchRow, SliderRow, SegmentRow } kind;
        void (InfoViewController::*action)(View&);
    };
    const Row rows[] = {
        {"Blue: computer", BlueComputer, Row::SwitchRow, &InfoViewController::blueComputerToggle},
        {"Red: computer", RedComputer, Row::SwitchRow, &InfoViewController::redComputerToggle},
        {"Computer skill", AiDifficulty, Row::SliderRow, &InfoViewController::aiDifficultySet},
        {"Friction", Friction, Row::SliderRow, &InfoViewController::frictionValueSet},
        {"Bounciness", Elasticity, Row::SliderRow, &InfoViewController::elasticityValueSet},
        {"Board length", BoardHeight, Row::SliderRow, &InfoViewController::sizeChanged},
        {"Play to", GamePoints, Row::SegmentRow, &InfoViewController::pointsChanged},
        {"Bumpers", Bumpers, Row::SwitchRow, &InfoViewController::bumperChanged},
    };
    float y = 58.0f;
    int labelTag = 1;  // row labels carry tags below the controls' range
    for (const Row& row : rows) {
        auto label = std::make_unique<Label>(Rect(20.0f, y, 130.0f, 31.0f), row.text);
        label->setTextColor(kText);
        label->setTag(labelTag++);
        root->addSubview(std::move(label));

        auto action = [this, fn = row.action](View& sender) { (this->*fn)(sender); };
        switch (row.kind) {
            case Row::SwitchRow: {
                auto s = std::make_unique<Switch>(Rect(249.0f, y, 51.0f, 31.0f));
                s->setAction(action);
                addControl(*root, std::move(s), row.tag);
                break;
            }
            case Row::SliderRow: {
                auto s = std::make_unique<Slider>(Rect(150.0f, y + 1.0f, 150.0f, 29.0f));
                s->setAction(action);
                addControl(*root, std::move(s), row.tag);
                break;
            }
            case Row::SegmentRow: {
                // viewDidLoad takes 15 points off its height.
                auto s = std::make_unique<SegmentedControl>(Rect(190.0f, y, 110.0f, 44.0f),
                                                            std::vector<std::string>{"11", "21"});
                s->setAction(action);
                addControl(*root, std::move(s), row.tag);
                break;
            }
        }
        y += 42.0f;
    }

    auto resume = std::make_unique<Button>(Rect(20.0f, 404.0f, 130.0f, 40.0f), "Resume");
    resume->setAction([this](View& sender) { resumePressed(sender); });
    root->addSubview(std::move(resume));
    auto newGame = std::make_unique<Button>(Rect(170.0f, 404.0f, 130.0f, 40.0f), "New Game");
    newGame->setAction([this](View& sender) { newgamePressed(sender); });
    root->addSubview(std::move(newGame));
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
        switch (child->tag()) {
            case BlueComputer:
                if (auto* s = dynamic_cast<Switch*>(child)) s->setOn(gi_->isBlueComputer());
                break;
            case RedComputer:
                if (auto* s = dynamic_cast<Switch*>(child)) s->setOn(gi_->isRedComputer());
                break;
            case Bumpers:
                if (auto* s = dynamic_cast<Switch*>(child)) s->setOn(gi_->bumpers());
                break;
            case AiDifficulty:
                if (auto* s = dynamic_cast<Slider*>(child))
                    s->setValue(static_cast<float>(gi_->aiDifficulty()));
                break;
            case Friction:
                if (auto* s = dynamic_cast<Slider*>(child))
                    s->setValue(static_cast<float>(gi_->friction()));
                break;
            case Elasticity:
                if (auto* s = dynamic_cast<Slider*>(child))
                    s->setValue(static_cast<float>(gi_->elasticity()));
                break;
            case BoardHeight:
                if (auto* s = dynamic_cast<Slider*>(child))
                    s->setValue(static_cast<float>(gi_->boardHeight()));
                break;
            case GamePoints:
                if (auto* s = dynamic_cast<SegmentedControl*>(child)) {
                    // 11 and 21 select their segments; any other stored
                    // target shows as the nearer of the two.
                    s->setSelectedSegment(gi_->gamePoints() <= 16 ? 0 : 1);
                }
                break;
            default:
                break;
        }
    }
}

void InfoViewController::blueComputerToggle(View& sender) {
    gi_->setIsBlueComputer(static_cast<Switch&>(sender).isOn());
}
void InfoViewController::redComputerToggle(View& sender) {
    gi_->setIsRedComputer(static_cast<Switch&>(sender).isOn());
}
void InfoViewController::bumperChanged(View& sender) {
    gi_->setBumpers(static_cast<Switch&>(sender).isOn());
}
void InfoViewController::aiDifficultySet(View& sender) {
    gi_->setAiDifficulty(static_cast<double>(static_cast<Slider&>(sender).value()));
}
void InfoViewController::frictionValueSet(View& sender) {
    gi_->setFriction(static_cast<double>(static_cast<Slider&>(sender).value()));
}
void InfoViewController::elasticityValueSet(View& sender) {
    gi_->setElasticity(static_cast<double>(static_cast<Slider&>(sender).value()));
}
void InfoViewController::sizeChanged(View& sender) {
    gi_->setBoardHeight(static_cast<double>(static_cast<Slider&>(sender).value()));
}
void InfoViewController::pointsChanged(View& sender) {
    gi_->setGamePoints(static_cast<SegmentedControl&>(sender).selectedSegment() == 0 ? 11 : 21);
}

void InfoViewController::resumePressed(View& sender) {
    flipBack_(sender);
}

void InfoViewController::newgamePressed(View& sender) {
    gi_->setCurrentPuck(8);
    gi_->setRedScore(0);
    gi_->setBlueScore(0);
    gi_->setBlueStarts(false);
    for (int i = 0; i < 8; ++i) {
        gi_->setPuckX(i, -1.0);
    }
    flipBack_(sender);
}

}  // namespace pucklane
