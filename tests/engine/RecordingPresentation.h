#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/HeadlessPacing.h"
#include "engine/Presentation.h"

namespace pucklane::test {

// Presentation that records what the engine tells it, for tests.
class RecordingPresentation final : public PresentationFactory {
  public:
    struct PuckView final : BigPuckPresenter {
        std::string name;
        // Points at the factory's log and is set in createPuckViews before the view is handed out;
        // the setters use it without a null check.
        std::vector<std::string>* log = nullptr;
        BoardPoint location;
        bool small = false;
        // Starts at -1 so that a score of 0 can be told from no score at all.
        int score = -1;
        bool interaction = false;
        void setLocation(BoardPoint p) override {
            location = p;
            log->push_back(name + ".setLocation");
        }
        void setSmall(bool s) override {
            small = s;
            log->push_back(name + ".setSmall");
        }
        void setScore(int points) override {
            score = points;
            log->push_back(name + ".setScore");
        }
        void setUserInteractionEnabled(bool enabled) override { interaction = enabled; }
    };
    struct Camera final : BoardCamera {
        double target = 0.0;
        bool computerShown = false;
        void setViewTarget(double y) override { target = y; }
        void moveTowardsViewAbs(double) override {}
        void moveTowardsViewRel(double) override {}
        // The move calls do nothing, so this must answer true or code waiting for the camera would
        // wait forever.
        bool atViewTarget() const override { return true; }
        void setComputer(bool shown) override { computerShown = shown; }
    };
    struct Scroll final : ScrollSwitch {
        bool enabled = false;
        void setScrollEnabled(bool e) override { enabled = e; }
    };
    struct Scores final : ScorePanel {
        int values[4] = {-1, -1, -1, -1};
        void setBlueScore(int blueScore, int blueTotal, int redScore, int redTotal) override {
            values[0] = blueScore;
            values[1] = blueTotal;
            values[2] = redScore;
            values[3] = redTotal;
        }
    };
    struct Alert {
        AlertId id;
        std::string title, message, button;
        bool shown;
    };
    struct Alerts final : AlertPresenter {
        std::vector<Alert> all;
        // What the engine said, as numbers in `message` (the views word it).
        AlertId showRoundEnd(int blueScore, int redScore, int blueTotal, int redTotal) override {
            return showAlert("End of Round",
                             std::to_string(blueScore) + " " + std::to_string(redScore) + " " +
                                 std::to_string(blueTotal) + " " + std::to_string(redTotal),
                             "");
        }
        AlertId showMatchEnd(int blueTotal, int redTotal) override {
            return showAlert("Game Over",
                             std::to_string(blueTotal) + " " + std::to_string(redTotal),
                             "Play Again");
        }
        AlertId showAlert(const std::string& title, const std::string& message,
                          const std::string& button) {
            all.push_back(Alert{all.size() + 1, title, message, button, true});
            return all.size();
        }
        void dismissAlert(AlertId id) override {
            if (id >= 1 && id <= all.size()) all[id - 1].shown = false;
        }
        int showing() const {
            int n = 0;
            for (const Alert& a : all) n += a.shown ? 1 : 0;
            return n;
        }
    };

    BoardViews createBoardViews(Board&) override { return {&camera, &scroll, &scores, &pacing}; }
    PuckViews createPuckViews(Puck&, PuckColor) override {
        const std::string index = std::to_string(pucks.size() / 2);
        for (const char* kind : {"big", "small"}) {
            auto view = std::make_unique<PuckView>();
            view->name = kind + index;
            view->log = &log;
            pucks.push_back(std::move(view));
        }
        return {pucks[pucks.size() - 2].get(), pucks.back().get()};
    }
    AlertPresenter& alerts() override { return alertList; }

    PuckView& big(int i) { return *pucks[static_cast<std::size_t>(2 * i)]; }
    PuckView& small(int i) { return *pucks[static_cast<std::size_t>(2 * i + 1)]; }

    std::vector<std::string> log;
    std::vector<std::unique_ptr<PuckView>> pucks;
    Camera camera;
    Scroll scroll;
    Scores scores;
    Alerts alertList;
    HeadlessPacing pacing;
};

}  // namespace pucklane::test
