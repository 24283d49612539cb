#include "OverlayPage.h"

#include <utility>

#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Label.h"
#include "platform/Window.h"

namespace pucklane {

OverlayPage::OverlayPage(const std::string& title, std::function<void()> done)
    : View(Rect(0.0f, 0.0f, Application::kAreaSize.width, Application::kAreaSize.height)),
      title_(title),
      done_(std::move(done)) {
    setBackgroundColor(overlay::kBackground);
    auto label = std::make_unique<Label>(Rect(0.0f, 12.0f, 320.0f, 32.0f), title);
    label->setTextAlignment(TextAlignment::Center);
    label->setTextColor(overlay::kText);
    label->setFont(Font::boldSystem(16.0f));
    addSubview(std::move(label));

    auto button = std::make_unique<Button>(Rect(100.0f, 406.0f, 120.0f, 40.0f), "Done");
    button->setAction([this](View&) { close(); });
    doneButton_ = addSubview(std::move(button));
}

OverlayPage* OverlayPage::presentPage(Application& app, std::unique_ptr<OverlayPage> page) {
    return app.window().addSubview(std::move(page));
}

void OverlayPage::close() {
    Application* app = application();
    // Without an application there is no run loop to wait on; closing_ then stays false, so a
    // later call can still work.
    if (closing_ || app == nullptr) return;
    closing_ = true;
    removeSoon(*this, *app, done_);
}

void removeSoon(View& view, Application& app, std::function<void()> done) {
    view.setHidden(true);
    // The timer checks a reference, since the view may be gone by then. It holds its own done,
    // which therefore outlives the view.
    app.runLoop().scheduleTimer(0.0, false, [page = view.ref(), done = std::move(done)] {
        if (View* v = page.get()) v->removeFromSuperview();
        if (done) done();
    });
}

}  // namespace pucklane
