#include "platform/Application.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <cmath>

#include "platform/DataLocation.h"
#include "platform/Display.h"
#include "platform/FontLibrary.h"
#include "platform/ImageLibrary.h"
#include "platform/Painter.h"
#include "platform/Window.h"

namespace pucklane {

namespace {

double eventSeconds(const SDL_Event& e) {
    return double(e.common.timestamp) / 1000.0;
}

}  // namespace

Application::Application(const Options& options)
    : headless_(options.headless),
      loop_(options.headless ? EventLoop::Clock::Virtual : EventLoop::Clock::Real),
      fonts_(std::make_unique<FontLibrary>()),
      images_(std::make_unique<ImageLibrary>()) {
    window_ = std::make_unique<Window>(*this, kAreaSize);
    const DataLocation::Directories data = DataLocation::find();
    images_->setDirectory(data.resources);
    fonts_->setDirectory(data.fonts);

    if (!headless_) {
        // A click on an unfocused window is a touch like any other, and a
        // mouse is never turned into a second finger (touches are already
        // turned into mouse events, which are told apart by their id).
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
            SDL_Log("Pucklane: can't start SDL: %s", SDL_GetError());
            return;
        }
        sdlStarted_ = true;
    }
    if (TTF_Init() != 0) {
        SDL_Log("Pucklane: can't start SDL_ttf: %s", TTF_GetError());
        return;
    }
    ttfStarted_ = true;
    IMG_Init(IMG_INIT_PNG);
    display_ = headless_ ? Display::createHeadless(kAreaSize, options.headlessScale)
                         : Display::createWindow(options.title, kAreaSize, options.windowWidth,
                                                 options.windowHeight);
    ready_ = display_ != nullptr;
}

Application::~Application() {
    // Views first (they may still use the loop), then everything holding
    // textures, then the renderer, then SDL itself.
    alerts_.clear();
    graveyard_.clear();
    window_.reset();
    flip_.reset();
    fonts_.reset();
    images_.reset();
    display_.reset();
    if (ttfStarted_) {
        TTF_Quit();
    }
    if (sdlStarted_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
    }
}

void Application::setResourceDirectory(std::string directory) {
    images_->setDirectory(std::move(directory));
}

const std::string& Application::resourceDirectory() const {
    return images_->directory();
}

void Application::setFontDirectory(std::string directory) {
    fonts_->setDirectory(std::move(directory));
    relayoutAlerts();
}

const std::string& Application::fontDirectory() const {
    return fonts_->directory();
}

float Application::pixelScale() const {
    return display_ ? display_->scale() : 1.0f;
}

float Application::lineHeight(const Font& font) {
    const float scale = pixelScale();
    const int skip = fonts_->lineSkip(font.bold, Painter::pixelSize(font, scale));
    // Without the font, lay out as if it were there; nothing will be drawn.
    return skip > 0 ? float(skip) / scale : std::ceil(font.size * 1.2f);
}

float Application::textWidth(const std::string& text, const Font& font) {
    const float scale = pixelScale();
    return float(fonts_->measure(text, font.bold, Painter::pixelSize(font, scale))) / scale;
}

int Application::lineCount(const std::string& text, const Font& font, float maxWidth) {
    const float scale = pixelScale();
    const int width = int(std::floor(std::max(0.0f, maxWidth) * scale));
    return int(fonts_->wrap(text, font.bold, Painter::pixelSize(font, scale), std::max(1, width), 0)
                   .size());
}

// Alerts.

Alert::Id Application::showAlert(std::unique_ptr<Alert> alert) {
    if (!alert) {
        return 0;
    }
    const Alert::Id id = nextAlertId_++;
    alert->attach(*this, id);
    alerts_.push_back(std::move(alert));
    return id;
}

Alert::Id Application::showAlert(std::string title, std::string message,
                                 std::vector<std::string> buttonTitles, Alert::Handler handler) {
    auto alert =
        std::make_unique<Alert>(std::move(title), std::move(message), std::move(buttonTitles));
    alert->setHandler(std::move(handler));
    return showAlert(std::move(alert));
}

void Application::dismissAlert(Alert::Id id) {
    for (auto it = alerts_.begin(); it != alerts_.end(); ++it) {
        if ((*it)->id() == id) {
            // Its button may be the code running now: destroy it later.
            graveyard_.push_back(std::move(*it));
            alerts_.erase(it);
            return;
        }
    }
}

Alert* Application::alert(Alert::Id id) const {
    for (const auto& a : alerts_) {
        if (a->id() == id) {
            return a.get();
        }
    }
    return nullptr;
}

void Application::relayoutAlerts() {
    for (auto& a : alerts_) {
        a->layout();
    }
}

// Flip.

void Application::flip(FlipDirection direction, const std::function<void()>& exchange,
                       double duration) {
    cancelActiveTouch();
    flip_.reset();
    if (display_) {
        flip_ = std::make_unique<FlipTransition>(display_->renderer(), direction, now(), duration,
                                                 display_->areaPixelWidth(),
                                                 display_->areaPixelHeight());
        drawTreeInto(flip_->oldScreen());
    }
    if (exchange) {
        exchange();
    }
}

bool Application::isFlipping() const {
    return flip_ && now() < flip_->end();
}

// Touches.

View* Application::touchTarget(Point p) {
    // An alert with buttons answers for the whole screen; one without lets
    // the touch through to what is below.
    for (auto it = alerts_.rbegin(); it != alerts_.rend(); ++it) {
        Alert& a = **it;
        if (View* hit = a.hitTest(a.convertFromSuperview(p))) {
            return hit;
        }
    }
    return window_->hitTest(window_->convertFromSuperview(p));
}

void Application::cancelActiveTouch() {
    if (!touchActive_) {
        return;
    }
    touchActive_ = false;
    View* view = touchView_.get();
    touchView_ = {};
    if (view) {
        view->touchesCancelled(lastTouch_);
    }
}

void Application::injectTouch(TouchPhase phase, Point location, double timestamp) {
    const Touch touch{location, timestamp};
    switch (phase) {
        case TouchPhase::Began: {
            // A begin without the end of the one before: that end was lost.
            cancelActiveTouch();
            if (isFlipping()) {
                break;
            }
            touchActive_ = true;
            lastTouch_ = touch;
            View* view = touchTarget(location);
            touchView_ = view ? view->ref() : View::Ref();
            if (view) {
                view->touchesBegan(touch);
            }
            break;
        }
        case TouchPhase::Moved:
            if (touchActive_) {
                lastTouch_ = touch;
                if (View* view = touchView_.get()) {
                    view->touchesMoved(touch);
                }
            }
            break;
        case TouchPhase::Ended:
        case TouchPhase::Cancelled:
            if (touchActive_) {
                // Settled before the call: the handler may flip, which
                // cancels whatever touch is still under way.
                touchActive_ = false;
                View* view = touchView_.get();
                touchView_ = {};
                if (view) {
                    if (phase == TouchPhase::Ended) {
                        view->touchesEnded(touch);
                    } else {
                        view->touchesCancelled(touch);
                    }
                }
            }
            break;
    }
    collectGarbage();
}

// Time and drawing.

void Application::advanceTime(double seconds) {
    loop_.advance(seconds);
    collectGarbage();
}

void Application::drawTreeInto(SDL_Texture* texture) {
    if (!texture || !display_) {
        return;
    }
    SDL_Renderer* renderer = display_->renderer();
    SDL_SetRenderTarget(renderer, texture);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    {
        Painter painter(renderer, *fonts_, *images_, display_->scale(), {0.0f, 0.0f});
        window_->drawTree(painter);
    }
    SDL_SetRenderTarget(renderer, nullptr);
}

void Application::renderFrame() {
    if (!display_) {
        return;
    }
    if (display_->updateLayout()) {
        relayoutAlerts();
    }
    display_->clear();
    const double t = now();
    if (flip_ && t >= flip_->end()) {
        flip_.reset();
    }
    SDL_Renderer* renderer = display_->renderer();
    const Point origin = display_->areaOrigin();
    if (flip_) {
        if (flip_->showsNewScreen(t)) {
            drawTreeInto(flip_->newScreen());
        }
        flip_->draw(t, origin.x, origin.y, kAreaSize.width * display_->scale(),
                    kAreaSize.height * display_->scale());
    } else {
        Painter painter(renderer, *fonts_, *images_, display_->scale(), origin);
        window_->drawTree(painter);
    }
    if (!alerts_.empty()) {
        Painter painter(renderer, *fonts_, *images_, display_->scale(), origin);
        painter.clipTo(Rect({0.0f, 0.0f}, kAreaSize));
        for (const auto& a : alerts_) {
            a->drawTree(painter);
        }
    }
    SDL_RenderFlush(renderer);
    fonts_->endFrame();
}

Screenshot Application::captureFrame() {
    if (!display_) {
        return {};
    }
    renderFrame();
    Screenshot shot = display_->capture();
    if (!display_->isHeadless()) {
        display_->present();
    }
    return shot;
}

// The loop.

void Application::requestQuit() {
    if (quitting_) {
        return;
    }
    quitting_ = true;
    const std::function<void()> callback = willTerminate_;
    if (callback) {
        callback();
    }
#ifdef __EMSCRIPTEN__
    emscripten_cancel_main_loop();
#endif
}

int Application::pollEvents() {
    SDL_Event e;
    int count = 0;
    while (SDL_PollEvent(&e)) {
        ++count;
        switch (e.type) {
            case SDL_QUIT:
            case SDL_APP_TERMINATING:
                requestQuit();
                break;
            case SDL_KEYDOWN: {
                const SDL_Keycode key = e.key.keysym.sym;
                if (key == SDLK_q && (e.key.keysym.mod & (KMOD_CTRL | KMOD_GUI))) {
                    requestQuit();
                } else if ((key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_ESCAPE) &&
                           !e.key.repeat && !isFlipping()) {
                    // The keyboard answers the topmost alert that asks.
                    for (auto it = alerts_.rbegin(); it != alerts_.rend(); ++it) {
                        if ((*it)->hasButtons()) {
                            (*it)->pressButton(0);
                            break;
                        }
                    }
                }
                break;
            }
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && display_->updateLayout()) {
                    relayoutAlerts();
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT ||
                    source_ == Source::Finger) {
                    break;
                }
                source_ = Source::Mouse;
                injectTouch(TouchPhase::Began,
                            display_->pointFromWindow(float(e.button.x), float(e.button.y)),
                            eventSeconds(e));
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID || source_ != Source::Mouse) {
                    break;
                }
                if (e.motion.state & SDL_BUTTON_LMASK) {
                    injectTouch(TouchPhase::Moved,
                                display_->pointFromWindow(float(e.motion.x), float(e.motion.y)),
                                eventSeconds(e));
                } else {
                    // The button came up where we didn't see it.
                    source_ = Source::None;
                    injectTouch(TouchPhase::Ended,
                                display_->pointFromWindow(float(e.motion.x), float(e.motion.y)),
                                eventSeconds(e));
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT ||
                    source_ != Source::Mouse) {
                    break;
                }
                source_ = Source::None;
                injectTouch(TouchPhase::Ended,
                            display_->pointFromWindow(float(e.button.x), float(e.button.y)),
                            eventSeconds(e));
                break;
            case SDL_FINGERDOWN:
                if (e.tfinger.touchId == SDL_MOUSE_TOUCHID || source_ != Source::None) {
                    break;
                }
                source_ = Source::Finger;
                finger_ = e.tfinger.fingerId;
                injectTouch(TouchPhase::Began,
                            display_->pointFromNormalized(e.tfinger.x, e.tfinger.y),
                            eventSeconds(e));
                break;
            case SDL_FINGERMOTION:
                if (source_ == Source::Finger && e.tfinger.fingerId == finger_ &&
                    e.tfinger.touchId != SDL_MOUSE_TOUCHID) {
                    injectTouch(TouchPhase::Moved,
                                display_->pointFromNormalized(e.tfinger.x, e.tfinger.y),
                                eventSeconds(e));
                }
                break;
            case SDL_FINGERUP:
                if (source_ == Source::Finger && e.tfinger.fingerId == finger_ &&
                    e.tfinger.touchId != SDL_MOUSE_TOUCHID) {
                    source_ = Source::None;
                    injectTouch(TouchPhase::Ended,
                                display_->pointFromNormalized(e.tfinger.x, e.tfinger.y),
                                eventSeconds(e));
                }
                break;
            default:
                break;
        }
        collectGarbage();
    }
    return count;
}

bool Application::step() {
    if (quitting_ || !ready_) {
        return false;
    }
    if (!headless_) {
        if (pollEvents() > 0) {
            needsFrame_ = true;
        }
        if (quitting_) {
            return false;
        }
    }
    if (loop_.fireDueTimers() > 0) {
        needsFrame_ = true;
    }
    collectGarbage();
    if (quitting_) {
        return false;
    }
    const double t = now();
    // A frame a second at the least, in case the platform dropped the last.
    if (flip_ || t - lastFrame_ >= 1.0) {
        needsFrame_ = true;
    }
    if (needsFrame_ && display_->isVisible()) {
        renderFrame();
        display_->present();
        needsFrame_ = false;
        lastFrame_ = t;
    }
    return true;
}

void Application::pace(double frameStart) {
    // With vsync the present has already waited for the display; without it
    // (or while the window is hidden) wait here, waking early for events.
    const double interval = display_->refreshInterval();
    const double elapsed = now() - frameStart;
    if (display_->hasVsync() && display_->isVisible() && elapsed >= interval * 0.5) {
        return;
    }
    double wait = interval - elapsed;
    if (const auto deadline = loop_.nextDeadline()) {
        wait = std::min(wait, *deadline - now());
    }
    if (wait >= 0.001) {
        SDL_WaitEventTimeout(nullptr, int(wait * 1000.0));
    }
}

int Application::run() {
    if (!ready_) {
        return 1;
    }
#ifdef __EMSCRIPTEN__
    emscripten_set_main_loop_arg([](void* app) { static_cast<Application*>(app)->step(); }, this, 0,
                                 1);
#else
    for (;;) {
        const double frameStart = now();
        if (!step()) {
            break;
        }
        pace(frameStart);
    }
#endif
    return 0;
}

}  // namespace pucklane
