#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "net/InviteLink.h"
#include "net/SharedReplay.h"
#include "platform/TextField.h"
#endif

#include "PucklaneAppDelegate.h"
#include "app/LaunchOptions.h"
#include "app/SaveFolder.h"
#include "platform/Application.h"
#include "record/SavedGameFile.h"
#ifndef __EMSCRIPTEN__
#include "platform/SystemServices.h"
#include "record/SaveLock.h"
#endif

namespace {

#ifdef __EMSCRIPTEN__
// The browser owns the main loop: main returns into it, so the application
// and its delegate live for the whole page rather than on main's stack.
std::unique_ptr<pucklane::Application> application;
std::unique_ptr<pucklane::PucklaneAppDelegate> delegate;
std::string lastStored;           // the saved game as the browser's storage last got it
std::uint64_t flushedWrites = 0;  // the delegate's writes() at the last timed flush

// The saved game's file as it stands; empty when there is none.
std::string savedBytes() {
    // stdio rather than <fstream>: iostreams would add a fifth to the page's code.
    std::string bytes;
    if (std::FILE* in = std::fopen(delegate->savedGame().path().c_str(), "rb")) {
        char buf[4096];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
            bytes.append(buf, n);
        }
        std::fclose(in);
    }
    return bytes;
}

// Flushes the saved game to the browser's storage when the file, as read in
// `bytes`, changed (asynchronously: IndexedDB has no synchronous write).
void flushToBrowser(std::string bytes) {
    if (bytes.empty() || bytes == lastStored) {
        return;
    }
    lastStored = std::move(bytes);
    // The macro's body is JavaScript, which the formatter would mangle.
    // clang-format off
    EM_ASM(FS.syncfs(false, function(err) {
        if (!err && typeof pucklaneSaved === "function") pucklaneSaved();
    }););
    // clang-format on
}

// Writes the record and flushes it.
void saveToBrowser() {
    delegate->applicationWillTerminate(*application);
    flushToBrowser(savedBytes());
}

// The timed flush, which also writes the turns' saves (deferTurnSaves). An
// unchanged record costs a comparison; a changed one is written here and
// flushed in the next frame, so that no one frame of a slowed phone pays for
// both.
void saveToBrowserWhenChanged() {
    delegate->saveIfChanged();
    if (delegate->writes() == flushedWrites) return;
    flushedWrites = delegate->writes();
    application->runLoop().scheduleTimer(0.0, false, [] { flushToBrowser(savedBytes()); });
}
#endif

}  // namespace

#ifdef __EMSCRIPTEN__
// The page calls this when it is hidden or left: the web's "will terminate".
// The record is written and then flushed to the browser's storage.
extern "C" EMSCRIPTEN_KEEPALIVE void pucklane_save() {
    if (delegate && application) {
        saveToBrowser();
    }
}

// The page's form for screen readers changed control `id` of the screen
// in front, or moved its focus to it (Application::describeFront).
extern "C" EMSCRIPTEN_KEEPALIVE void pucklane_control(int id, double value) {
    if (application) application->controlFromPage(id, value);
}

extern "C" EMSCRIPTEN_KEEPALIVE void pucklane_focus(int id) {
    if (application) application->focusFromPage(id);
}

// For the page's tests: where a finger hits each control of the screen shown
// (window points), as JSON in window.pucklaneTargets.
extern "C" EMSCRIPTEN_KEEPALIVE void pucklane_report_targets() {
    if (!application) return;
    std::string json = "[";
    for (pucklane::View* v : application->tabStops()) {
        const pucklane::Rect r = v->convertRectToWindow(v->hitRect());
        char item[160];
        std::snprintf(item, sizeof item, "%s{\"x\":%.2f,\"y\":%.2f,\"w\":%.2f,\"h\":%.2f}",
                      json.size() > 1 ? "," : "", static_cast<double>(r.origin.x),
                      static_cast<double>(r.origin.y), static_cast<double>(r.size.width),
                      static_cast<double>(r.size.height));
        json += item;
    }
    json += "]";
    EM_ASM({ window.pucklaneTargets = JSON.parse(UTF8ToString($0)); }, json.c_str());
}

// The page plays through the server it came from: a link to it with
// "#join=ROOM" joins that room at once, one with "#replay=ID" plays that
// shared match once the page is up, and replays are shared there.
void setUpFromAddress(pucklane::PucklaneAppDelegate& shell) {
    char origin[512] = {};
    char fragment[512] = {};
    // clang-format off
    EM_ASM({
        stringToUTF8(/^https?:$/.test(location.protocol) ? location.origin : "", $0, $1);
        stringToUTF8(location.hash, $2, $3);
    }, origin, static_cast<int>(sizeof origin), fragment, static_cast<int>(sizeof fragment));
    // clang-format on
    pucklane::OnlinePlay::Start start;
    start.server = pucklane::InviteLink::parseServer(origin);
    const std::optional<std::string> room = pucklane::InviteLink::roomInFragment(fragment);
    if (start.server && room) start.join = pucklane::InviteLink::Invite{*start.server, *room};
    start.badLink = pucklane::OnlinePlay::whyNotJoinable(fragment);
    start.play = pucklane::InviteLink::playedRoomInFragment(fragment);
    const std::optional<std::string> watched =
        pucklane::InviteLink::watchedRoomInFragment(fragment);
    if (start.server && watched)
        start.watch = pucklane::InviteLink::Invite{*start.server, *watched};
    shell.setOnlineStart(start);
    if (origin[0] == '\0') return;
    shell.setShareServer(origin);
    if (auto id = pucklane::net::replayInFragment(fragment)) shell.setSharedReplay(*id);
}

// The page's address changed while it runs (a link pasted into the address
// bar): its "#join=ROOM" joins that room now, with no reload.
extern "C" EMSCRIPTEN_KEEPALIVE void pucklane_link() {
    if (!delegate || delegate->online() == nullptr) return;
    char fragment[512] = {};
    // clang-format off
    EM_ASM({ stringToUTF8(location.hash, $0, $1); }, fragment, static_cast<int>(sizeof fragment));
    // clang-format on
    if (auto room = pucklane::InviteLink::playedRoomInFragment(fragment)) {
        delegate->online()->openListed(delegate->online()->server(), *room);
        return;
    }
    if (auto room = pucklane::InviteLink::watchedRoomInFragment(fragment)) {
        delegate->online()->watch({delegate->online()->server(), *room});
        return;
    }
    std::optional<pucklane::InviteLink::Invite> invite;
    if (auto room = pucklane::InviteLink::roomInFragment(fragment)) {
        invite = pucklane::InviteLink::Invite{delegate->online()->server(), *room};
    }
    delegate->online()->openLink(invite, pucklane::OnlinePlay::whyNotJoinable(fragment));
}

// The page's notify offer changed (asked, granted, subscribed or refused).
extern "C" EMSCRIPTEN_KEEPALIVE void pucklane_refresh_panel() {
    if (delegate && delegate->online() != nullptr) delegate->online()->refreshPanel();
}

// The page's input element over a text field changed, or was left (`submit`:
// by Enter). Its text is read from the page.
extern "C" EMSCRIPTEN_KEEPALIVE void pucklane_text_changed() {
    pucklane::TextField* field = application ? application->textFocus() : nullptr;
    if (field == nullptr) return;
    char text[1024] = {};
    // clang-format off
    EM_ASM({
        var entry = document.getElementById("entry");
        stringToUTF8(entry ? entry.value : "", $0, $1);
    }, text, static_cast<int>(sizeof text));
    // clang-format on
    field->setText(text);
}

extern "C" EMSCRIPTEN_KEEPALIVE void pucklane_text_done(int submit) {
    pucklane::TextField* field = application ? application->textFocus() : nullptr;
    if (field == nullptr) return;
    pucklane_text_changed();
    application->setTextFocus(nullptr);
    if (submit != 0) field->submit();
}

int main(int, char**) {
    pucklane::Application::Options options;
    // The page's style sizes the canvas (the viewport less the safe areas):
    // open the window at its size.
    options.windowWidth = EM_ASM_INT({ return Math.max(1, Module.canvas.clientWidth | 0); });
    options.windowHeight = EM_ASM_INT({ return Math.max(1, Module.canvas.clientHeight | 0); });
    application = std::make_unique<pucklane::Application>(options);
    if (!application->isReady()) {
        EM_ASM(pucklaneFail("Pucklane could not open its canvas in this browser."););
        return 1;
    }
    delegate = std::make_unique<pucklane::PucklaneAppDelegate>(
        *application, pucklane::SavedGameFile(pucklane::SaveFolder::locate() + "/" +
                                              pucklane::SavedGameFile::kFileName));
    application->setWillTerminate([] { delegate->applicationWillTerminate(*application); });
    delegate->deferTurnSaves();
    setUpFromAddress(*delegate);
    delegate->applicationDidFinishLaunching(*application);
    application->runLoop().scheduleTimer(0.0, false, [] { EM_ASM(pucklaneFirstFrame();); });
    // The images not drawn yet (the computer's icon...) become textures one a
    // tick from now on, rather than in the frame that first shows them.
    static pucklane::TimerId imageTimer = 0;
    imageTimer = application->runLoop().scheduleTimer(0.1, true, [] {
        if (!application->loadOneMoreImage()) application->runLoop().invalidateTimer(imageTimer);
    });
    // A page can be closed, reloaded or discarded by the browser with no
    // time left to finish an asynchronous write, so the match is also written
    // and kept in the browser's storage as it goes, within a second of each
    // turn.
    application->runLoop().scheduleTimer(1.0, true, [] { saveToBrowserWhenChanged(); });
    return application->run();
}
#else
namespace {

// Says why the game can't start, on standard error and in a message box.
int refuse(const std::string& title, const std::string& message) {
    std::fprintf(stderr, "pucklane: %s\n", message.c_str());
    pucklane::SystemServices::showMessageBox(title, message);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const pucklane::LaunchOptions launch = pucklane::LaunchOptions::parse(argc, argv);
    if (!launch.error.empty()) {
        std::fprintf(stderr, "pucklane: %s\n%s", launch.error.c_str(),
                     pucklane::LaunchOptions::usage().c_str());
        return 2;
    }
    if (launch.help || launch.version) {
        std::fputs(launch.help ? pucklane::LaunchOptions::usage().c_str()
                               : "pucklane " PUCKLANE_VERSION "\n",
                   stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    const std::string folder = pucklane::SaveFolder::locate();
    const std::string folderProblem = pucklane::SaveFolder::problemWith(folder);
    if (!folderProblem.empty()) {
        return refuse("Pucklane cannot start",
                      folderProblem + ". The game keeps its match there; it does not start.");
    }
    // One copy at a time: a second would overwrite the first one's match.
    // Without the lock the game does not run at all, for the same reason.
    pucklane::SaveLock lock(folder + "/" + pucklane::SaveLock::kFileName);
    switch (lock.acquire()) {
        case pucklane::SaveLock::Result::Taken:
            break;
        case pucklane::SaveLock::Result::HeldElsewhere:
            std::fprintf(stderr, "pucklane: the game is already open (%s is locked)\n",
                         lock.path().c_str());
            pucklane::SystemServices::showMessageBox("Pucklane is already open",
                                                     "Play on in the window that is open.");
            return 1;
        case pucklane::SaveLock::Result::Unavailable:
            return refuse("Pucklane cannot start",
                          lock.path() + " cannot be locked: " + lock.problem() +
                              ". The game does not start, and its saved game is left as it is.");
    }

    pucklane::Application::Options options;
    pucklane::Application application(options);
    if (application.hasNoDisplay()) {
        std::fprintf(stderr,
                     "pucklane: no display to show the game on (is DISPLAY or WAYLAND_DISPLAY "
                     "set?); SDL_VIDEODRIVER names a video driver to use\n");
        return 1;
    }
    if (!application.isReady()) {
        std::fprintf(stderr, "pucklane: could not open a window\n");
        return 1;
    }
    pucklane::PucklaneAppDelegate delegate(
        application, pucklane::SavedGameFile(folder + "/" + pucklane::SavedGameFile::kFileName));
    application.setWillTerminate([&] { delegate.applicationWillTerminate(application); });
    delegate.setOnlineStart({launch.server, launch.join, {}, {}, launch.watch});
    delegate.applicationDidFinishLaunching(application);
    return application.run();
}
#endif
