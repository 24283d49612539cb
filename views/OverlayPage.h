#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/View.h"

namespace pucklane {

class Application;
class Button;

// A page over whatever screen shows, the whole application area: a title at
// the top and a "Done" button at the bottom that takes it away. The screen
// under it stays as it was.
class OverlayPage : public View {
  public:
    // `done` is called once the page has been taken off the screen.
    OverlayPage(const std::string& title, std::function<void()> done);

    // Puts `page` over `app`'s window.
    template <class T>
    static T* present(Application& app, std::unique_ptr<T> page) {
        return static_cast<T*>(presentPage(app, std::move(page)));
    }

    Button* doneButton() const { return doneButton_; }
    // Leaves the page as "Done" does.
    void close();
    bool isClosing() const { return closing_; }
    std::string accessibilityDialog() const override { return title_; }

    static constexpr float kTop = 54.0f;      // content starts below the title
    static constexpr float kBottom = 398.0f;  // and ends above the button

  private:
    static OverlayPage* presentPage(Application& app, std::unique_ptr<OverlayPage> page);

    std::string title_;
    std::function<void()> done_;
    Button* doneButton_ = nullptr;
    bool closing_ = false;
};

// Hides `view` at once and takes it out of its parent once the event under
// way is over (a button of its own may still be at work), then calls `done`.
void removeSoon(View& view, Application& app, std::function<void()> done);

// The dark settings-screen look shared by these pages.
namespace overlay {
inline constexpr Color kBackground{0.12f, 0.14f, 0.18f, 1.0f};
inline constexpr Color kText{0.92f, 0.92f, 0.92f, 1.0f};
}  // namespace overlay

}  // namespace pucklane
