#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "HeadlessApplication.h"
#include "engine/Board.h"
#include "platform/Application.h"
#include "platform/Window.h"
#include "record/GameInfo.h"
#include "views/BigBoardView.h"
#include "views/MainView.h"

namespace pucklane::test {

// The game screen in a headless application on a virtual clock.
class GameScreenFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        app = makeHeadlessApplication();
        ASSERT_TRUE(app->isReady());
        gi = GameInfo::withDefaults();
        gi->setIsRedComputer(false);
    }
    void TearDown() override {
        if (screen != nullptr) screen->removeFromSuperview();
        app.reset();
    }
    MainView& build() {
        if (screen != nullptr) screen->removeFromSuperview();
        screen = app->window().addSubview(std::make_unique<MainView>(
            app->window().bounds(), *gi, *app, [this](View&) { ++infoPresses; }));
        return *screen;
    }
    Board& board() { return screen->board(); }
    BigBoardView& big() { return *screen->bigView(); }
    Puck& puck(int i) { return *board().allPucks()[static_cast<std::size_t>(i)]; }
    // A board point where it shows in the window, with the camera as it is.
    Point onScreen(BoardPoint p) {
        const Point inBoard = big().toViewCoords().apply(Point{p.x, p.y});
        return big().convertToWindow(inBoard);
    }

    std::unique_ptr<Application> app;
    std::unique_ptr<GameInfo> gi;
    MainView* screen = nullptr;
    int infoPresses = 0;
};

}  // namespace pucklane::test
