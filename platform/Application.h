#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Alert.h"
#include "platform/AlertStack.h"
#include "platform/DrawnText.h"
#include "platform/EventLoop.h"
#include "platform/FlipTransition.h"
#include "platform/Font.h"
#include "platform/FramePacer.h"
#include "platform/InputRouter.h"
#include "platform/Point.h"
#include "platform/Screenshot.h"
#include "platform/Size.h"
#include "platform/Touch.h"
#include "platform/View.h"

struct SDL_Texture;

namespace pucklane {

class AudioDevice;
class DrawList;
class Display;
class TextField;
class FontLibrary;
class GraphicsWarmup;
class ImageLibrary;
class Painter;
class Window;

// The one application object: owns SDL, the window and its view tree, the
// fonts and images, the alerts, the flip and the run loop. Everything runs on
// the thread that made it, one event at a time.
//
// Where frames go is the choice of display backend. In a window, the loop
// runs on the real clock: step() polls SDL's events, fires the due timers and
// draws a frame when something changed; run() repeats it, sleeping in the
// event wait in between, until the program is asked to end. Off screen, it
// draws into a surface on a virtual clock and takes its input from the
// program (touchDown / touchMove / touchUp, advanceTime), for tests that
// need no display.
class Application {
  public:
    static constexpr Size kAreaSize{320.0f, 460.0f};

    enum class Output { Window, Offscreen };
    struct Options {
        Output output = Output::Window;
        float offscreenScale = 1.0f;  // pixels a point off screen
        // Window size in screen units; 0 picks the largest quarter-step
        // scale at which the area fits the display's usable area.
        int windowWidth = 0;
        int windowHeight = 0;
        std::string title = "Pucklane";
    };

    explicit Application(const Options& options);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // False when SDL, the window or the renderer couldn't be had.
    bool isReady() const { return ready_; }
    // Not ready because no display could be reached (and no video driver was
    // asked for in SDL_VIDEODRIVER).
    bool hasNoDisplay() const { return noDisplay_; }

    // The root of the view tree; the screens shown are its children.
    Window& window() { return *window_; }
    EventLoop& runLoop() { return loop_; }
    double now() const { return loop_.now(); }

    // Images and fonts are read from the folders DataLocation finds unless
    // set here.
    void setResourceDirectory(std::string directory);
    const std::string& resourceDirectory() const;
    // Makes one more image of the folder a texture before it is first drawn,
    // where nothing preloads them (the browser: see ImageLibrary::preloadAll).
    // False once every image is one.
    bool loadOneMoreImage();
    void setFontDirectory(std::string directory);
    const std::string& fontDirectory() const;

    // Alerts, newest on top. show returns at once with the alert's id.
    Alert::Id showAlert(std::unique_ptr<Alert> alert);
    Alert::Id showAlert(std::string title, std::string message,
                        std::vector<std::string> buttonTitles = {}, Alert::Handler handler = {});
    // Takes the alert off the screen without calling its handler; unknown
    // ids are ignored. The alert object lives on until the event is over.
    void dismissAlert(Alert::Id id);
    void dismissAlert(const Alert& alert) { dismissAlert(alert.id()); }
    Alert* alert(Alert::Id id) const { return alerts_.find(id); }
    std::size_t alertCount() const { return alerts_.size(); }

    // Runs `exchange`, which swaps the window's screens, at once and shows
    // the change as a card flip over `duration` seconds. Touches are ignored
    // until it ends (a touch under way is cancelled); timers go on.
    void flip(FlipDirection direction, const std::function<void()>& exchange,
              double duration = 1.0);
    bool isFlipping() const;
    // Reduced motion: flips become cross-fades. The system's own wish (the
    // page's prefers-reduced-motion) is read by systemPrefersReducedMotion.
    void setReduceMotion(bool reduce) { reduceMotion_ = reduce; }
    bool reducesMotion() const { return reduceMotion_; }
    bool isCrossFading() const { return isFlipping() && flip_->isCrossFade(); }
    static bool systemPrefersReducedMotion();

    // The sound output, opened on first use (silent when it can't be).
    AudioDevice& audio();

    // Larger text: every text drawn and measured is this much larger than
    // its font says (1 as made).
    void setTextScale(float scale) { textScale_ = scale > 0.0f ? scale : 1.0f; }
    float textScale() const { return textScale_; }
    // Text metrics in points at the present scale, text scale included.
    float lineHeight(const Font& font);
    float textWidth(const std::string& text, const Font& font);
    int lineCount(const std::string& text, const Font& font, float maxWidth);
    // Pixels a point on the output now.
    float pixelScale() const;
    // With `keep`, each frame drawn notes its texts (for checks of the
    // layout); drawnTexts() holds the last frame's, in the order drawn.
    void setKeepsDrawnTexts(bool keep) { keepsTexts_ = keep; }
    const std::vector<DrawnText>& drawnTexts() const { return drawnTexts_; }

    // Called once when the program is asked to end (window closed, Ctrl+Q or
    // Cmd+Q, SIGINT, SIGTERM, the platform's terminating notice), before the
    // loop stops.
    void setWillTerminate(std::function<void()> callback) { willTerminate_ = std::move(callback); }
    // Escape with no alert asking for an answer: the screen's way back.
    void setEscapeAction(std::function<void()> action) { escapeAction_ = std::move(action); }
    // Ctrl+Z (Cmd+Z on macOS) with no alert on screen and no flip under way.
    void setUndoAction(std::function<void()> action) { undoAction_ = std::move(action); }
    // The window's icon, from an image of the resources; false when it
    // can't be read (or there is no window, or in the browser, where the
    // page's icons stand for it).
    bool setWindowIcon(const std::string& imageName);
    // Whether the program's window is shown without the keyboard's focus
    // (its player is elsewhere); false off screen and in the browser.
    bool isWindowInBackground() const;
    // Asks the desktop to flash the window until it is focused again.
    void flashWindow();
    void requestQuit();
    bool isQuitting() const { return quitting_; }

    // One pass of the loop: events, due timers, a frame. False once the
    // program is ending. Never blocks, so a browser frame callback can call it.
    bool step();
    // Steps until the program ends; returns the exit status.
    int run();

    // Input as the loop gets it from SDL, or from tests: a point in window
    // points and a time on the event clock in seconds.
    using TouchPhase = pucklane::TouchPhase;
    void injectTouch(TouchPhase phase, Point location, double timestamp);
    // The mouse wheel at p: dy points, positive as a drag downward.
    void injectWheel(Point location, float dy);
    // A key press, as SDL names it (a held key repeats), and its release.
    // Enter, Space and Escape answer the topmost alert that asks; Tab and
    // Shift+Tab move the focus through the front screen's controls, which
    // Space, Enter and the arrows then work; what is left goes to the front
    // screen's keyDown and keyUp.
    void injectKey(int keycode, unsigned modifiers, bool repeat = false);
    void injectKeyUp(int keycode);
    // The same by the toolkit's names, for programs and tests.
    void pressKey(Key key, bool shift = false, bool repeat = false);
    void releaseKey(Key key);

    // Whether the latest key press came after the latest touch (the hints
    // then name keys).
    bool lastInputWasKey() const { return lastInputWasKey_; }

    // The keyboard's focus: a control of the front screen, or null.
    View* focusedView() const;
    void setFocus(View* view);
    // To the next (+1) or previous (-1) tab stop of the front screen, round.
    void moveFocus(int direction);
    // The front screen's tab stops, in order (what Tab reaches): those of
    // the topmost alert with buttons, else of a dialog over the front screen
    // (a panel), else of the front screen.
    std::vector<View*> tabStops() const;
    View* focusScope() const;

    // For screen readers: what shows in front (the topmost alert, else the
    // focus scope) as a ScreenDescription's JSON; in the browser it goes to
    // the page's form whenever it changes. The form's changes come back
    // here by the description's control ids: a control set or pressed, and
    // the form's focus made the game's. False for no such control (or
    // during a flip).
    std::string describeFront() const;
    bool controlFromPage(int id, double value);
    bool focusFromPage(int id);
    // Typed text (UTF-8), for the text field that has the keyboard (which
    // takes keys first, a held key repeating in it).
    void injectText(const std::string& utf8);

    // The text field that keys and typed text go to, or null. A touch that
    // begins elsewhere, or Escape, takes the keyboard from it.
    TextField* textFocus() const;
    void setTextFocus(TextField* field);

    // The system clipboard; off screen, one kept by the application, so
    // tests copy and paste without a desktop.
    std::string clipboardText() const;
    void setClipboardText(const std::string& text);

    void touchDown(Point p, double t) { injectTouch(TouchPhase::Began, p, t); }
    void touchMove(Point p, double t) { injectTouch(TouchPhase::Moved, p, t); }
    void touchUp(Point p, double t) { injectTouch(TouchPhase::Ended, p, t); }
    bool isTouchActive() const { return touchActive_; }

    // Virtual clock only: moves time on, firing due timers in order.
    void advanceTime(double seconds);
    // Draws a frame (not shown until presented: step() does both).
    void renderFrame() { drawFrame(true); }
    // Draws a frame and reads it back.
    Screenshot captureFrame();

  private:
    // Handles every pending event; returns how many there were.
    int pollEvents();
    void pace(double frameStart);
    View* touchTarget(Point p);
    void cancelActiveTouch();
    void drawTreeInto(SDL_Texture* texture);
    // Draws the frame unless it would be the one on screen already (and
    // not `force`); true when drawn, to be presented.
    bool drawFrame(bool force);
    void collectGarbage() { alerts_.collectGarbage(); }
    View* frontScreen() const;
    View* describedScope() const;
    void drawFocusRing(Painter& painter) const;

    bool ready_ = false;
    bool noDisplay_ = false;
    bool sdlStarted_ = false;
    bool ttfStarted_ = false;
    bool quitting_ = false;
    EventLoop loop_;
    FramePacer pacer_;
    InputRouter input_;
    std::unique_ptr<FontLibrary> fonts_;
    std::unique_ptr<ImageLibrary> images_;
    std::unique_ptr<GraphicsWarmup> warmup_;  // until display_ is made
    std::unique_ptr<Display> display_;
    std::unique_ptr<AudioDevice> audio_;
    std::unique_ptr<Window> window_;
    AlertStack alerts_{*this};
    std::unique_ptr<FlipTransition> flip_;
    // This frame's drawing and the last one drawn, while it is on screen.
    std::unique_ptr<DrawList> frame_;
    std::unique_ptr<DrawList> shown_;
    bool shownValid_ = false;
    double shownAt_ = 0.0;
    std::function<void()> willTerminate_;
    std::function<void()> escapeAction_;
    View::Ref focused_;
    bool reduceMotion_ = false;
    float textScale_ = 1.0f;
    bool keepsTexts_ = false;
    std::vector<DrawnText> drawnTexts_;
    std::function<void()> undoAction_;
    View::Ref textFocus_;
    std::string offscreenClipboard_;
    std::string described_;  // the description the page was last given

    // The one touch being tracked.
    bool touchActive_ = false;
    bool lastInputWasKey_ = false;
    View::Ref touchView_;
    Touch lastTouch_;
};

}  // namespace pucklane
