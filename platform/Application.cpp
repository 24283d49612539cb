#include "platform/Application.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/AudioDevice.h"
#include "platform/DataLocation.h"
#include "platform/Display.h"
#include "platform/DrawList.h"
#include "platform/FontLibrary.h"
#include "platform/GraphicsWarmup.h"
#include "platform/ImageLibrary.h"
#include "platform/Painter.h"
#include "platform/ScreenDescription.h"
#include "platform/ScrollView.h"
#include "platform/SystemServices.h"
#include "platform/TextField.h"
#include "platform/Window.h"

namespace pucklane {

Application::Application(const Options& options)
    : loop_(options.output == Output::Offscreen ? EventLoop::Clock::Virtual
                                                : EventLoop::Clock::Real),
      fonts_(std::make_unique<FontLibrary>()),
      images_(std::make_unique<ImageLibrary>()),
      frame_(std::make_unique<DrawList>()),
      shown_(std::make_unique<DrawList>()) {
    window_ = std::make_unique<Window>(*this, kAreaSize);
    const DataLocation::Directories data = DataLocation::find();
    images_->setDirectory(data.resources);
    fonts_->setDirectory(data.fonts);

    if (options.output == Output::Window) {
        // A click on an unfocused window is a touch like any other, and a
        // mouse is never turned into a second finger (touches are already
        // turned into mouse events, which are told apart by their id).
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        // The OpenGL driver loads while SDL starts.
        warmup_ = std::make_unique<GraphicsWarmup>();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
            SDL_Log("Pucklane: can't start SDL: %s", SDL_GetError());
            return;
        }
        sdlStarted_ = true;
        // With no display to reach, SDL falls back on a driver that shows
        // nothing: a window no one sees is no window, unless asked for.
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        const char* driver = SDL_GetCurrentVideoDriver();
        if ((asked == nullptr || *asked == '\0') && driver != nullptr &&
            (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) {
            noDisplay_ = true;
            return;
        }
        SDL_StopTextInput();  // on only while a text field has the keyboard
    }
    if (TTF_Init() != 0) {
        SDL_Log("Pucklane: can't start SDL_ttf: %s", TTF_GetError());
        return;
    }
    ttfStarted_ = true;
    IMG_Init(IMG_INIT_PNG);
    if (options.output == Output::Window) {
        images_->preloadAll();  // while the window and its renderer come up
    }
    display_ = options.output == Output::Offscreen
                   ? Display::createHeadless(kAreaSize, options.offscreenScale)
                   : Display::createWindow(options.title, kAreaSize, options.windowWidth,
                                           options.windowHeight);
    warmup_.reset();
    ready_ = display_ != nullptr;
}

Application::~Application() {
    // Views first (they may still use the loop), then everything holding
    // textures, then the renderer, then SDL itself.
    alerts_.clear();
    window_.reset();
    flip_.reset();
    fonts_.reset();
    images_.reset();
    audio_.reset();
    display_.reset();
    if (ttfStarted_) {
        TTF_Quit();
    }
    if (sdlStarted_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
    }
}

AudioDevice& Application::audio() {
    if (!audio_) {
        audio_ = std::make_unique<AudioDevice>();
    }
    return *audio_;
}

void Application::setResourceDirectory(std::string directory) {
    shownValid_ = false;  // new textures may take the old ones' places
    images_->setDirectory(std::move(directory));
}

const std::string& Application::resourceDirectory() const {
    return images_->directory();
}

bool Application::loadOneMoreImage() {
    return display_ != nullptr && images_->loadOneMore(display_->renderer());
}

void Application::setFontDirectory(std::string directory) {
    shownValid_ = false;
    fonts_->setDirectory(std::move(directory));
    alerts_.relayout();
}

const std::string& Application::fontDirectory() const {
    return fonts_->directory();
}

float Application::pixelScale() const {
    return display_ ? display_->scale() : 1.0f;
}

float Application::lineHeight(const Font& unscaled) {
    const Font font{unscaled.size * textScale_, unscaled.bold};
    const float scale = pixelScale();
    const int skip = fonts_->lineSkip(font.bold, Painter::pixelSize(font, scale));
    // Without the font, lay out as if it were there; nothing will be drawn.
    return skip > 0 ? float(skip) / scale : std::ceil(font.size * 1.2f);
}

float Application::textWidth(const std::string& text, const Font& unscaled) {
    const Font font{unscaled.size * textScale_, unscaled.bold};
    const float scale = pixelScale();
    return float(fonts_->measure(text, font.bold, Painter::pixelSize(font, scale))) / scale;
}

int Application::lineCount(const std::string& text, const Font& unscaled, float maxWidth) {
    const Font font{unscaled.size * textScale_, unscaled.bold};
    const float scale = pixelScale();
    const int width = int(std::floor(std::max(0.0f, maxWidth) * scale));
    return int(fonts_->wrap(text, font.bold, Painter::pixelSize(font, scale), std::max(1, width), 0)
                   .size());
}

// Alerts.

Alert::Id Application::showAlert(std::unique_ptr<Alert> alert) {
    return alerts_.show(std::move(alert));
}

Alert::Id Application::showAlert(std::string title, std::string message,
                                 std::vector<std::string> buttonTitles, Alert::Handler handler) {
    auto alert =
        std::make_unique<Alert>(std::move(title), std::move(message), std::move(buttonTitles));
    alert->setHandler(std::move(handler));
    return showAlert(std::move(alert));
}

void Application::dismissAlert(Alert::Id id) {
    alerts_.dismiss(id);
}

// Flip.

void Application::flip(FlipDirection direction, const std::function<void()>& exchange,
                       double duration) {
    cancelActiveTouch();
    flip_.reset();
    if (display_) {
        flip_ = std::make_unique<FlipTransition>(display_->renderer(), direction, now(), duration,
                                                 display_->areaPixelWidth(),
                                                 display_->areaPixelHeight(), reduceMotion_);
        drawTreeInto(flip_->oldScreen());
    }
    if (exchange) {
        exchange();
    }
}

bool Application::systemPrefersReducedMotion() {
#ifdef __EMSCRIPTEN__
    // clang-format off
    return EM_ASM_INT({
        return window.matchMedia && window.matchMedia("(prefers-reduced-motion: reduce)").matches ? 1 : 0;
    }) != 0;
    // clang-format on
#else
    // SDL 2 passes on no such wish from the desktop.
    return false;
#endif
}

bool Application::isFlipping() const {
    return flip_ && now() < flip_->end();
}

// Touches.

View* Application::touchTarget(Point p) {
    if (View* hit = alerts_.hitTest(p)) {
        return hit;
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
            lastInputWasKey_ = false;
            // A begin without the end of the one before: that end was lost.
            cancelActiveTouch();
            if (isFlipping()) {
                break;
            }
            touchActive_ = true;
            lastTouch_ = touch;
            View* view = touchTarget(location);
            if (TextField* field = textFocus(); field != nullptr && view != field) {
                setTextFocus(nullptr);
            }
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
    // What the timers did may show, as when step() fires them.
    if (loop_.advance(seconds) > 0) {
        pacer_.invalidate();
    }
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
        painter.setTextScale(textScale_);
        window_->drawTree(painter);
    }
    SDL_SetRenderTarget(renderer, nullptr);
}

bool Application::drawFrame(bool force) {
    if (!display_) {
        return false;
    }
    if (display_->updateLayout()) {
        alerts_.relayout();
    }
    const double t = now();
    if (flip_ && t >= flip_->end()) {
        flip_.reset();
    }
    SDL_Renderer* renderer = display_->renderer();
    const Point origin = display_->areaOrigin();
    if (flip_) {
        shownValid_ = false;
        display_->clear();
        if (flip_->showsNewScreen(t)) {
            drawTreeInto(flip_->newScreen());
        }
        flip_->draw(t, origin.x, origin.y, kAreaSize.width * display_->scale(),
                    kAreaSize.height * display_->scale());
    }
    // The screen's drawing is gathered first: a frame like the one on screen
    // is not drawn again (a software GL spends most of a frame's time on the
    // drawing), though at least once in the pacer's keep-alive interval.
    frame_->clear();
    {
        Painter painter(renderer, *fonts_, *images_, display_->scale(), origin, frame_.get());
        painter.setTextScale(textScale_);
        drawnTexts_.clear();
        if (keepsTexts_) painter.setTextLog(&drawnTexts_);
        if (!flip_) {
            window_->drawTree(painter);
        }
        if (!alerts_.empty()) {
            painter.save();
            painter.clipTo(Rect({0.0f, 0.0f}, kAreaSize));
            painter.setTextLayer(1);
            alerts_.draw(painter);
            painter.restore();
        }
        if (!flip_) {
            drawFocusRing(painter);  // over an alert whose button has it
        }
    }
    const bool unchanged = !force && !flip_ && shownValid_ &&
                           t - shownAt_ < FramePacer::kKeepAlive && frame_->sameAs(*shown_);
    if (!unchanged) {
        if (!flip_) {
            display_->clear();
        }
        frame_->draw(renderer);
        SDL_RenderFlush(renderer);
        std::swap(frame_, shown_);
        shownValid_ = !flip_;
        shownAt_ = t;
    }
    fonts_->endFrame();
    return !unchanged;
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

void Application::injectWheel(Point location, float dy) {
    if (touchActive_ || isFlipping() || !alerts_.empty()) {
        return;  // a drag under way, or a screen that isn't taking input
    }
    if (View* view = window_->hitTest(window_->convertFromSuperview(location))) {
        view->scrollWheel(dy);
    }
    collectGarbage();
}

namespace {

struct KeyName {
    int keycode;
    Key key;
};
// SDL's codes for the toolkit's keys; the first of a key's codes is the one
// pressKey sends.
constexpr KeyName kKeyNames[] = {
    {SDLK_LEFT, Key::Left},      {SDLK_RIGHT, Key::Right},   {SDLK_UP, Key::Up},
    {SDLK_DOWN, Key::Down},      {SDLK_SPACE, Key::Space},   {SDLK_RETURN, Key::Enter},
    {SDLK_KP_ENTER, Key::Enter}, {SDLK_ESCAPE, Key::Escape}, {SDLK_TAB, Key::Tab},
};

Key keyOf(int keycode) {
    for (const KeyName& k : kKeyNames) {
        if (k.keycode == keycode) return k.key;
    }
    // SDL's letters and digits are their own lower-case characters.
    if (keycode >= SDLK_a && keycode <= SDLK_z) return keyOffset(Key::A, keycode - SDLK_a);
    if (keycode >= SDLK_0 && keycode <= SDLK_9) return keyOffset(Key::Digit0, keycode - SDLK_0);
    return Key::Other;
}

int keycodeOf(Key key) {
    for (const KeyName& k : kKeyNames) {
        if (k.key == key) return k.keycode;
    }
    const int n = static_cast<int>(key);
    if (key >= Key::A && key <= Key::Z) return SDLK_a + (n - static_cast<int>(Key::A));
    if (key >= Key::Digit0 && key <= Key::Digit9)
        return SDLK_0 + (n - static_cast<int>(Key::Digit0));
    return SDLK_UNKNOWN;
}

void collectTabStops(View& view, std::vector<View*>& stops) {
    if (view.isHidden() || !view.isUserInteractionEnabled()) return;
    if (view.acceptsFocus()) stops.push_back(&view);
    for (const auto& child : view.subviews()) collectTabStops(*child, stops);
}

}  // namespace

View* Application::frontScreen() const {
    const auto& screens = window_->subviews();
    return screens.empty() ? nullptr : screens.back().get();
}

View* Application::focusScope() const {
    if (Alert* alert = alerts_.topWithButtons()) return alert;
    View* screen = frontScreen();
    if (screen == nullptr) return nullptr;
    // A dialog over the screen (a panel) keeps the keys from what is under it.
    const auto& parts = screen->subviews();
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!(*it)->isHidden() && !(*it)->accessibilityDialog().empty()) return it->get();
    }
    return screen;
}

View* Application::describedScope() const {
    if (Alert* alert = alerts_.top()) return alert;
    return focusScope();
}

std::string Application::describeFront() const {
    View* scope = describedScope();
    return scope != nullptr ? ScreenDescription(*scope, focusedView()).json() : std::string();
}

bool Application::controlFromPage(int id, double value) {
    View* scope = describedScope();
    if (scope == nullptr || isFlipping()) return false;
    const bool done = ScreenDescription(*scope, nullptr).setFromPage(id, value);
    pacer_.invalidate();
    collectGarbage();
    return done;
}

bool Application::focusFromPage(int id) {
    View* scope = describedScope();
    if (scope == nullptr || isFlipping()) return false;
    Control* control = ScreenDescription(*scope, nullptr).control(id);
    const std::vector<View*> stops = tabStops();
    // Only a control that Tab reaches (an unavailable one is not).
    if (control == nullptr || std::find(stops.begin(), stops.end(), control) == stops.end()) {
        return false;
    }
    if (focusedView() != control) setFocus(control);
    pacer_.invalidate();
    return true;
}

View* Application::focusedView() const {
    View* v = focused_.get();
    View* screen = focusScope();
    return v != nullptr && screen != nullptr && v->isDescendantOf(screen) && !v->isHidden()
               ? v
               : nullptr;
}

void Application::setFocus(View* view) {
    focused_ = view != nullptr ? view->ref() : View::Ref();
    if (view == nullptr) return;
    // Scrolled into sight wherever it lies in a scrolling list.
    for (View* v = view->superview(); v != nullptr; v = v->superview()) {
        if (auto* scroll = dynamic_cast<ScrollView*>(v)) {
            scroll->scrollToShow(view->convertPoint(Point{0.0f, 0.0f}, scroll),
                                 view->bounds().size);
        }
    }
}

std::vector<View*> Application::tabStops() const {
    std::vector<View*> stops;
    if (View* scope = focusScope()) collectTabStops(*scope, stops);
    return stops;
}

void Application::moveFocus(int direction) {
    const std::vector<View*> stops = tabStops();
    if (stops.empty()) return;
    const auto at = std::find(stops.begin(), stops.end(), focusedView());
    const long n = static_cast<long>(stops.size());
    long i = at == stops.end() ? (direction > 0 ? 0 : n - 1)
                               : ((at - stops.begin()) + direction + n) % n;
    setFocus(stops[static_cast<std::size_t>(i)]);
}

TextField* Application::textFocus() const {
    // A field taken off the screen no longer has the keyboard.
    auto* field = static_cast<TextField*>(textFocus_.get());
    return field != nullptr && field->window() != nullptr ? field : nullptr;
}

void Application::setTextFocus(TextField* field) {
    textFocus_ = field != nullptr ? field->ref() : View::Ref();
    pacer_.invalidate();
    if (!sdlStarted_) return;
    const Point origin = display_ ? display_->areaOrigin() : Point{};
    const float scale = pixelScale();
    const Rect r = field != nullptr ? field->convertRectToWindow(field->bounds()) : Rect{};
    const Rect pixels(origin.x + r.minX() * scale, origin.y + r.minY() * scale,
                      r.size.width * scale, r.size.height * scale);
#ifdef __EMSCRIPTEN__
    // The page's own input element, over the field: phone keyboards and
    // screen readers know it, which they don't a canvas. The page hands its
    // text back through pucklane_text_changed / pucklane_text_done.
    const float w = display_ ? float(std::max(1, display_->outputWidth())) : 1.0f;
    const float h = display_ ? float(std::max(1, display_->outputHeight())) : 1.0f;
    // clang-format off
    EM_ASM({
        if (typeof pucklaneEditText === "function")
            pucklaneEditText($0, $1, $2, $3, $4 ? UTF8ToString($4) : null, $5 ? UTF8ToString($5) : "");
    }, pixels.minX() / w, pixels.minY() / h, pixels.size.width / w, pixels.size.height / h,
       field != nullptr ? field->text().c_str() : nullptr,
       field != nullptr ? field->placeholder().c_str() : nullptr);
    // clang-format on
#else
    if (field == nullptr) {
        SDL_StopTextInput();
        return;
    }
    // Where an input method puts its candidates: the field's place on screen.
    SDL_Rect rect{int(pixels.minX()), int(pixels.minY()), int(pixels.size.width),
                  int(pixels.size.height)};
    SDL_SetTextInputRect(&rect);
    SDL_StartTextInput();
#endif
}

void Application::injectText(const std::string& utf8) {
    if (TextField* field = textFocus(); field != nullptr && !isFlipping()) {
        field->insertText(utf8);
    }
    collectGarbage();
}

std::string Application::clipboardText() const {
#ifdef __EMSCRIPTEN__
    // The browser reads its clipboard only asynchronously: what was copied here.
    return offscreenClipboard_;
#else
    if (!sdlStarted_) return offscreenClipboard_;
    char* text = SDL_GetClipboardText();
    if (text == nullptr) return {};
    std::string copy = text;
    SDL_free(text);
    return copy;
#endif
}

void Application::setClipboardText(const std::string& text) {
    if (!sdlStarted_) {
        offscreenClipboard_ = text;
        return;
    }
#ifdef __EMSCRIPTEN__
    // The page's clipboard; the copy is kept too for a paste on the page.
    offscreenClipboard_ = text;
    // clang-format off
    EM_ASM({
        if (navigator.clipboard) navigator.clipboard.writeText(UTF8ToString($0)).catch(function() {});
    }, text.c_str());
    // clang-format on
#else
    SDL_SetClipboardText(text.c_str());
#endif
}

void Application::injectKey(int keycode, unsigned modifiers, bool repeat) {
    if (TextField* field = textFocus(); field != nullptr && !isFlipping() && alerts_.empty()) {
        if (keycode == SDLK_ESCAPE) {
            setTextFocus(nullptr);  // the first Escape only leaves the field
            collectGarbage();
            return;
        }
        if (field->keyPressed(keycode, modifiers)) {
            collectGarbage();
            return;
        }
    }
    const Key key = keyOf(keycode);
    lastInputWasKey_ = true;
    if (keycode == SDLK_q && (modifiers & (KMOD_CTRL | KMOD_GUI))) {
        requestQuit();
    } else if (keycode == SDLK_z && (modifiers & (KMOD_CTRL | KMOD_GUI)) && undoAction_ &&
               alerts_.empty() && !isFlipping()) {
        const std::function<void()> action = undoAction_;
        action();
    } else if (isFlipping()) {
        // Nothing until the new screen is up.
    } else if (Alert* asking = alerts_.topWithButtons(); asking != nullptr && key == Key::Tab) {
        moveFocus((modifiers & KMOD_SHIFT) ? -1 : 1);  // between the alert's buttons
    } else if (View* answer = asking != nullptr ? focusedView() : nullptr;
               answer != nullptr && (key == Key::Enter || key == Key::Space) && !repeat) {
        answer->activate();
    } else if ((key == Key::Enter || key == Key::Space || key == Key::Escape) && !repeat &&
               alerts_.pressTopButton()) {
        // The keyboard answers the topmost alert that asks: its first button.
    } else if (!alerts_.empty() && key != Key::Escape) {
        // An alert over the screen keeps the keys from it.
    } else if (View* capturing = focusedView();
               capturing != nullptr && !repeat && capturing->capturesKey(key)) {
        // Taken whole by the focused control.
    } else if (key == Key::Tab) {
        moveFocus((modifiers & KMOD_SHIFT) ? -1 : 1);
    } else if (View* focused = focusedView();
               focused != nullptr && (key == Key::Space || key == Key::Enter) && !repeat) {
        focused->activate();
    } else if (focused != nullptr &&
               (key == Key::Left || key == Key::Right || key == Key::Up || key == Key::Down) &&
               focused->adjust(key == Key::Right || key == Key::Up ? 1 : -1)) {
        // Worked by the arrows.
    } else if (View* screen = frontScreen(); screen != nullptr && screen->keyDown(key, repeat)) {
        // The screen's own use of it.
    } else if (key == Key::Escape) {
        // Escape is the screen's way back; on a screen with none it puts the
        // focus down.
        if (escapeAction_) {
            const std::function<void()> action = escapeAction_;
            action();
        }
        setFocus(nullptr);
    }
    collectGarbage();
}

void Application::pressKey(Key key, bool shift, bool repeat) {
    injectKey(keycodeOf(key), shift ? KMOD_SHIFT : KMOD_NONE, repeat);
}

void Application::releaseKey(Key key) {
    injectKeyUp(keycodeOf(key));
}

void Application::injectKeyUp(int keycode) {
    if (View* screen = frontScreen(); screen != nullptr && !isFlipping()) {
        screen->keyUp(keyOf(keycode));
    }
    collectGarbage();
}

void Application::drawFocusRing(Painter& painter) const {
    const View* v = focusedView();
    if (v == nullptr) return;
    const Rect r = v->convertRectToWindow(v->bounds()).insetBy(-3.0f, -3.0f);
    // Two rings, dark in light, so it shows on any backing.
    painter.strokeRoundedRect(r, 7.0f, 3.0f, Color{1.0f, 0.8f, 0.1f, 1.0f});
    painter.strokeRoundedRect(r.insetBy(-2.0f, -2.0f), 9.0f, 1.5f, Color::black());
}

bool Application::setWindowIcon(const std::string& imageName) {
#ifdef __EMSCRIPTEN__
    // The page's own icons stand for it: decoding one cost the start 20 ms.
    (void)imageName;
    return false;
#else
    SDL_Window* window = display_ ? display_->sdlWindow() : nullptr;
    if (window == nullptr) {
        return false;
    }
    SDL_Surface* icon = IMG_Load((images_->directory() + imageName).c_str());
    if (icon == nullptr) {
        return false;
    }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
    return true;
#endif
}

bool Application::isWindowInBackground() const {
#ifdef __EMSCRIPTEN__
    return false;
#else
    SDL_Window* window = display_ ? display_->sdlWindow() : nullptr;
    return window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) == 0;
#endif
}

void Application::flashWindow() {
#ifndef __EMSCRIPTEN__
    if (SDL_Window* window = display_ ? display_->sdlWindow() : nullptr) {
        SDL_FlashWindow(window, SDL_FLASH_UNTIL_FOCUSED);
    }
#endif
}

int Application::pollEvents() {
    const InputRouter::Sinks sinks{
        [this](TouchPhase phase, Point p, double t) { injectTouch(phase, p, t); },
        [this](Point p, float dy) { injectWheel(p, dy); }};
    SDL_Event e;
    int count = 0;
    while (SDL_PollEvent(&e)) {
        ++count;
        if (input_.handle(e, *display_, sinks)) {
            continue;
        }
        switch (e.type) {
            case SDL_QUIT:
            case SDL_APP_TERMINATING:
                requestQuit();
                break;
            case SDL_KEYDOWN:
                injectKey(e.key.keysym.sym, e.key.keysym.mod, e.key.repeat != 0);
                break;
            case SDL_KEYUP:
                injectKeyUp(e.key.keysym.sym);
                break;
            case SDL_TEXTINPUT:
                injectText(e.text.text);
                break;
            case SDL_WINDOWEVENT:
                shownValid_ = false;  // uncovered, resized: the picture may be gone
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && display_->updateLayout()) {
                    alerts_.relayout();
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
    if (!display_->isHeadless()) {
        if (pollEvents() > 0) {
            pacer_.invalidate();
        }
        if (quitting_) {
            return false;
        }
    }
    if (loop_.fireDueTimers() > 0) {
        pacer_.invalidate();
    }
    if (audio_) {
        audio_->poll();
    }
    collectGarbage();
    if (quitting_) {
        return false;
    }
    const double t = now();
    if (pacer_.frameDue(t, flip_ != nullptr) && display_->isVisible()) {
        if (drawFrame(false)) {
            display_->present();
        }
        pacer_.frameDrawn(t);
#ifdef __EMSCRIPTEN__
        // What shows, for the page's form; the desktop has no such channel.
        std::string described = describeFront();
        if (described != described_) {
            described_ = std::move(described);
            SystemServices::describeControls(described_);
        }
#endif
    }
    return true;
}

void Application::pace(double frameStart) {
    const FramePacer::Output output{display_->refreshInterval(), display_->hasVsync(),
                                    display_->isVisible()};
    const double wait =
        pacer_.waitTime(now(), frameStart, flip_ != nullptr, output, loop_.nextDeadline());
    if (wait > 0.0) {
        // Whole milliseconds, rounded up: waking early would only spin.
        SDL_WaitEventTimeout(nullptr, int(std::ceil(wait * 1000.0)));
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
