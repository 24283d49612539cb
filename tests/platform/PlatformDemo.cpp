// Shows the toolkit in a real window: two screens with a label, a switch, a
// slider, a two-segment control and buttons; the info button flips between
// them and "Alert" shows an alert.
//
//   platform_demo [--screenshot FILE] [--alert] [--quit-after SECONDS]
//
// With --screenshot the program saves a frame to FILE after --quit-after
// seconds (default 1) and ends; --alert shows an alert at start.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/InfoButton.h"
#include "platform/Label.h"
#include "platform/SegmentedControl.h"
#include "platform/Slider.h"
#include "platform/Switch.h"
#include "platform/Window.h"

namespace {

using namespace pucklane;

std::unique_ptr<Label> makeLabel(const Rect& frame, const std::string& text, Font font,
                                 Color color = Color::white()) {
    auto label = std::make_unique<Label>(frame, text);
    label->setFont(font);
    label->setTextColor(color);
    return label;
}

// The window owns the screens, and the raw pointers here only borrow them. Outside a swap one of
// front_ and back_ is set and the other is null, which is how flip() knows which way to go. The
// settings are kept here and not in the controls, so they outlast the screen that shows them. The
// actions capture this, so a Demo must stay at one address while its screens exist.
class Demo {
  public:
    // Member initialisers have run before this body, so the clock_ that makeFront() stores is not
    // reset to null afterwards.
    explicit Demo(Application& app) : app_(app) { front_ = app_.window().addSubview(makeFront()); }

    void flip() {
        const bool toBack = front_ != nullptr;
        // toBack is captured by value, so the swap follows the direction chosen at the call even
        // though front_ changes inside it.
        app_.flip(toBack ? FlipDirection::FromLeft : FlipDirection::FromRight, [this, toBack] {
            if (toBack) {
                // The returned owner is discarded, which destroys the whole screen, the clock
                // label included. clock_ is left as it was, so front_ must become null with it:
                // tick() relies on that.
                front_->removeFromSuperview();  // dropped: rebuilt on the way back
                front_ = nullptr;
                back_ = app_.window().addSubview(makeBack());
            } else {
                back_->removeFromSuperview();
                back_ = nullptr;
                front_ = app_.window().addSubview(makeFront());
            }
        });
    }

    void showAlert() {
        app_.showAlert("Round over", "Blue scores 3 points.\nBlue leads 12 to 7.", {"OK"});
    }

  private:
    // Builds the front screen for the caller to put in the window, and points clock_ at its new
    // label on the way. Handing the root over moves only the owning pointer, so clock_ stays good
    // for as long as the screen lives.
    std::unique_ptr<View> makeFront() {
        auto root = std::make_unique<View>(Rect({0, 0}, Application::kAreaSize));
        root->setBackgroundColor(Color::brown());
        auto title = makeLabel(Rect(0, 40, 320, 30), "Pucklane", Font::boldSystem(24));
        title->setTextAlignment(TextAlignment::Center);
        root->addSubview(std::move(title));
        auto clock = makeLabel(Rect(20, 80, 280, 20), "", Font::system(14));
        clock_ = root->addSubview(std::move(clock));
        auto alertButton = std::make_unique<Button>(Rect(90, 380, 140, 40), "Alert");
        alertButton->setAction([this](View&) { showAlert(); });
        root->addSubview(std::move(alertButton));
        auto info = std::make_unique<InfoButton>(Rect(4, 4, 20, 20));
        info->setAction([this](View&) { flip(); });
        root->addSubview(std::move(info));
        return root;
    }

    // Builds the settings screen anew on each visit. Each control first takes its value from the
    // member that remembers it and only then gets its action, so filling it in can't write back
    // through that action.
    std::unique_ptr<View> makeBack() {
        auto root = std::make_unique<View>(Rect({0, 0}, Application::kAreaSize));
        root->setBackgroundColor(Color{0.16f, 0.18f, 0.22f, 1.0f});
        root->addSubview(makeLabel(Rect(20, 20, 280, 24), "Settings", Font::boldSystem(16)));
        root->addSubview(makeLabel(Rect(20, 64, 180, 31), "Blue: computer", Font::system(14)));
        auto sw = std::make_unique<Switch>(Rect(240, 64, 51, 31));
        sw->setOn(on_);
        // The cast relies on the sender being the control the action was set on; the slider and
        // the segments below do the same.
        sw->setAction([this](View& v) { on_ = static_cast<Switch&>(v).isOn(); });
        root->addSubview(std::move(sw));
        root->addSubview(makeLabel(Rect(20, 110, 280, 20), "Friction", Font::system(14)));
        auto slider = std::make_unique<Slider>(Rect(20, 132, 280, 28));
        slider->setValue(value_);
        slider->setAction([this](View& v) { value_ = static_cast<Slider&>(v).value(); });
        root->addSubview(std::move(slider));
        root->addSubview(makeLabel(Rect(20, 176, 280, 20), "Play to", Font::system(14)));
        auto points = std::make_unique<SegmentedControl>(Rect(20, 200, 280, 30),
                                                         std::vector<std::string>{"11", "21"});
        points->setSelectedSegment(segment_);
        points->setAction(
            [this](View& v) { segment_ = static_cast<SegmentedControl&>(v).selectedSegment(); });
        root->addSubview(std::move(points));
        auto resume = std::make_unique<Button>(Rect(20, 400, 130, 40), "Resume");
        resume->setAction([this](View&) { flip(); });
        root->addSubview(std::move(resume));
        return root;
    }

  public:
    void tick() {
        // front_ has to be tested as well as clock_: while the settings show, clock_ still holds
        // the address of a label that is gone.
        if (front_ && clock_) {
            char text[64];
            // Time is counted from start_, so 12.34 with a start of 2.0 reads "10.3 s". The text
            // is cut to fit the buffer if it is ever longer.
            std::snprintf(text, sizeof text, "%.1f s", app_.now() - start_);
            clock_->setText(text);
        }
    }
    // Set by main() once the demo exists; the clock keeps counting from it across flips, since
    // rebuilding the front doesn't touch it.
    double start_ = 0.0;

  private:
    Application& app_;
    View* front_ = nullptr;
    View* back_ = nullptr;
    Label* clock_ = nullptr;
    bool on_ = false;
    float value_ = 0.5f;
    int segment_ = 1;
};

}  // namespace

int main(int argc, char** argv) {
    const char* screenshot = nullptr;
    // A negative value means that no time was asked for.
    double quitAfter = -1.0;
    bool alert = false;
    bool back = false;
    for (int i = 1; i < argc; ++i) {
        // An option that needs a value but comes last fails the i + 1 test and ends up at the
        // usage message with exit code 2.
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (std::strcmp(argv[i], "--quit-after") == 0 && i + 1 < argc) {
            // atof() gives 0 for text that isn't a number, which ends the program with no delay.
            quitAfter = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--alert") == 0) {
            alert = true;
        } else if (std::strcmp(argv[i], "--settings") == 0) {
            back = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--screenshot FILE] [--alert] [--settings] "
                         "[--quit-after SECONDS]\n",
                         argv[0]);
            return 2;
        }
    }
    Application app(Application::Options{});
    // Checked before Demo is made, because its constructor already adds views to the window.
    if (!app.isReady()) {
        return 1;
    }
    Demo demo(app);
    demo.start_ = app.now();
    app.setWillTerminate([] { std::fprintf(stderr, "platform_demo: will terminate\n"); });
    // demo is captured by reference, which holds because run() returns before main()'s locals go.
    // Ten ticks a second match the one decimal shown.
    app.runLoop().scheduleTimer(0.1, true, [&] { demo.tick(); });
    if (back) {
        demo.flip();
    }
    if (alert) {
        demo.showAlert();
    }
    // A screenshot needs a moment to be taken, so one asked for without a time gets 1.5 seconds;
    // without either option the demo runs until it is closed.
    if (screenshot && quitAfter < 0.0) {
        quitAfter = 1.5;
    }
    if (quitAfter >= 0.0) {
        app.runLoop().scheduleTimer(quitAfter, false, [&] {
            // The frame is captured before quitting is requested. A failed save is only reported,
            // and the program still ends.
            if (screenshot && !app.captureFrame().savePng(screenshot)) {
                std::fprintf(stderr, "platform_demo: can't save %s\n", screenshot);
            }
            app.requestQuit();
        });
    }
    return app.run();
}
