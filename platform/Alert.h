#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/View.h"

namespace pucklane {

class Button;
class Label;

// A message over the whole screen: a rounded translucent panel with the
// title in bold, the message below it ('\n' breaks lines, long lines wrap)
// and the buttons at the bottom. Shown with Application::showAlert, which
// returns at once; timers go on. An alert with buttons takes every touch
// until one is pressed, which closes it and then calls the handler with the
// button's index; one without buttons lets touches through and stays until
// the program dismisses it.
class Alert final : public View {
  public:
    using Id = std::uint64_t;  // 0 is "no alert"
    using Handler = std::function<void(int buttonIndex)>;

    Alert(std::string title, std::string message, std::vector<std::string> buttonTitles = {});

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    const std::vector<std::string>& buttonTitles() const { return buttonTitles_; }
    bool hasButtons() const { return !buttonTitles_.empty(); }
    void setHandler(Handler handler) { handler_ = std::move(handler); }

    // 0 until shown.
    Id id() const { return id_; }
    Rect panelFrame() const { return panel_; }
    // The button views, in order, once shown (for tests and keyboard use).
    const std::vector<Button*>& buttons() const { return buttons_; }
    // What a touch-up on button `index` does.
    void pressButton(int index);

    std::string accessibilityDialog() const override { return title_.empty() ? "Alert" : title_; }

    // Everything that reaches the alert stops here.
    void touchesBegan(const Touch&) override {}
    void touchesMoved(const Touch&) override {}
    void touchesEnded(const Touch&) override {}
    void touchesCancelled(const Touch&) override {}

  protected:
    void draw(Painter& painter) const override;
    Application* rootApplication() const override { return application_; }

  private:
    friend class AlertStack;
    void attach(Application& application, Id id);
    // Lays the panel out for the application's area and text metrics.
    void layout();

    std::string title_;
    std::string message_;
    std::vector<std::string> buttonTitles_;
    Handler handler_;
    Application* application_ = nullptr;
    Id id_ = 0;
    Rect panel_;
    Label* titleLabel_ = nullptr;
    Label* messageLabel_ = nullptr;
    std::vector<Button*> buttons_;
};

}  // namespace pucklane
