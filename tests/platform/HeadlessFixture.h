#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "HeadlessApplication.h"
#include "platform/Application.h"
#include "platform/View.h"
#include "platform/Window.h"

namespace pucklane {

// A headless application with one screen, the size of the window, in it.
class HeadlessFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        app.reset();
        app = test::makeHeadlessApplication();
        ASSERT_TRUE(app->isReady());
        auto root = std::make_unique<View>(Rect({0.0f, 0.0f}, Application::kAreaSize));
        root->setBackgroundColor(Color::white());
        screen = app->window().addSubview(std::move(root));
    }

    // A tap at p, lasting a tenth of a second on the event clock.
    void tap(Point p) {
        app->touchDown(p, clock);
        clock += 0.1;
        app->touchUp(p, clock);
        clock += 0.1;
    }
    // A drag from a to b in `steps` moves.
    void drag(Point a, Point b, int steps = 4) {
        app->touchDown(a, clock);
        for (int i = 1; i <= steps; ++i) {
            const float t = float(i) / float(steps);
            clock += 0.02;
            app->touchMove({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}, clock);
        }
        clock += 0.02;
        app->touchUp(b, clock);
    }

    std::unique_ptr<Application> app;
    View* screen = nullptr;
    double clock = 100.0;  // event clock, apart from the run loop's
};

// Records the touches that reach it and keeps them.
class TouchRecorder : public View {
  public:
    using View::View;
    void touchesBegan(const Touch& t) override { record('b', t); }
    void touchesMoved(const Touch& t) override { record('m', t); }
    void touchesEnded(const Touch& t) override { record('e', t); }
    void touchesCancelled(const Touch& t) override { record('c', t); }

    std::string phases;
    Point lastLocal;
    double lastTime = 0.0;

  private:
    void record(char phase, const Touch& t) {
        phases += phase;
        lastLocal = t.locationInView(*this);
        lastTime = t.timestamp;
    }
};

}  // namespace pucklane
