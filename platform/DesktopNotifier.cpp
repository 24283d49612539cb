#include "platform/DesktopNotifier.h"

#include <mutex>
#include <optional>
#include <utility>

#include "platform/ServiceThread.h"

#ifdef PUCKLANE_HAVE_LIBNOTIFY
#include <libnotify/notify.h>
#endif

namespace pucklane {

struct DesktopNotifier::State : ServiceThread::Shared {
    std::optional<std::pair<std::string, std::string>> next;
};

namespace {

#ifdef PUCKLANE_HAVE_LIBNOTIFY
void show(DesktopNotifier::State& state) {
    if (!notify_init("Pucklane")) return;
    NotifyNotification* shown = nullptr;
    std::unique_lock<std::mutex> lock(state.mutex);
    for (;;) {
        state.wake.wait(lock, [&] { return state.stopping || state.next.has_value(); });
        if (state.stopping) break;
        const auto [summary, body] = std::move(*state.next);
        state.next.reset();
        lock.unlock();
        if (shown == nullptr) {
            shown = notify_notification_new(summary.c_str(), body.c_str(), nullptr);
        } else {
            notify_notification_update(shown, summary.c_str(), body.c_str(), nullptr);
        }
        GError* error = nullptr;
        // Fails at once without a bus or a service; the game says nothing.
        if (shown != nullptr && !notify_notification_show(shown, &error)) g_clear_error(&error);
        lock.lock();
    }
    lock.unlock();
    if (shown != nullptr) g_object_unref(shown);
    notify_uninit();
}
#endif

}  // namespace

DesktopNotifier::DesktopNotifier() : state_(std::make_shared<State>()) {
#ifdef PUCKLANE_HAVE_LIBNOTIFY
    ServiceThread::start(state_, [state = state_.get()] { show(*state); });
#else
    ServiceThread::start(state_, nullptr);
#endif
}

DesktopNotifier::~DesktopNotifier() {
    ServiceThread::stop(*state_);
}

void DesktopNotifier::notify(const std::string& summary, const std::string& body) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->done) return;
    state_->next = std::make_pair(summary, body);
    state_->wake.notify_all();
}

bool DesktopNotifier::isBuiltIn() {
#ifdef PUCKLANE_HAVE_LIBNOTIFY
    return true;
#else
    return false;
#endif
}

}  // namespace pucklane
