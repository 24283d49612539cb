#include "platform/SpeechService.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#ifdef PUCKLANE_HAVE_SPEECHD
#include <speech-dispatcher/libspeechd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#endif

namespace pucklane {

struct SpeechService::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    std::deque<std::string> waiting;
    bool stopping = false;
    bool done = false;
    int socket = -1;  // the service's, while connected
};

namespace {

// How long the game waits, at its end, for a service that doesn't answer.
constexpr auto kStopWait = std::chrono::seconds(1);

#ifdef PUCKLANE_HAVE_SPEECHD
// Whether a service listens at `address`: the library, asked to connect
// where none does, loses memory on the way out.
bool listening(const SPDConnectionAddress& address) {
    if (address.method != SPD_METHOD_UNIX_SOCKET) return true;
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    if (address.unix_socket_name == nullptr ||
        std::strlen(address.unix_socket_name) >= sizeof where.sun_path) {
        return false;
    }
    std::strcpy(where.sun_path, address.unix_socket_name);
    const int probe = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (probe < 0) return false;
    const bool ok = ::connect(probe, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
    ::close(probe);
    return ok;
}

void speak(SpeechService::State& state) {
    char* error = nullptr;
    // Found as the library would, but owned here: its own copy is lost when
    // no service answers.
    SPDConnectionAddress* address = spd_get_default_address(&error);
    std::free(error);
    error = nullptr;
    if (address == nullptr) return;
    if (!listening(*address)) {
        SPDConnectionAddress__free(address);
        return;
    }
    // Never started here (autospawn off): only a service already running speaks.
    SPDConnection* connection =
        spd_open2("pucklane", "main", nullptr, SPD_MODE_SINGLE, address, 0, &error);
    SPDConnectionAddress__free(address);
    std::free(error);
    std::unique_lock<std::mutex> lock(state.mutex);
    if (connection == nullptr) return;
    state.socket = connection->socket;
    for (;;) {
        state.wake.wait(lock, [&] { return state.stopping || !state.waiting.empty(); });
        if (state.stopping) break;
        const std::string text = std::move(state.waiting.front());
        state.waiting.pop_front();
        lock.unlock();
        // Queued behind what the service is saying, never in its place.
        const int said = spd_say(connection, SPD_MESSAGE, text.c_str());
        lock.lock();
        if (said < 0) break;  // the service went away
    }
    state.socket = -1;
    lock.unlock();
    spd_close(connection);
}
#endif

}  // namespace

SpeechService::SpeechService() : state_(std::make_shared<State>()) {
#ifdef PUCKLANE_HAVE_SPEECHD
    std::thread([state = state_] {
        speak(*state);
        std::lock_guard<std::mutex> lock(state->mutex);
        state->done = true;
        state->finished.notify_all();
    }).detach();
#else
    state_->done = true;
#endif
}

SpeechService::~SpeechService() {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->stopping = true;
    state_->wake.notify_all();
#ifdef PUCKLANE_HAVE_SPEECHD
    // A reply it waits for comes no more: the wait ends at once.
    if (state_->socket >= 0) shutdown(state_->socket, SHUT_RDWR);
#endif
    // The thread holds the state too: one that doesn't end in time (a
    // service that accepted and never answered) is left to the process's end.
    state_->finished.wait_for(lock, kStopWait, [&] { return state_->done; });
}

void SpeechService::say(const std::string& text) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->done) return;
    if (state_->waiting.size() >= kMaxWaiting) state_->waiting.pop_front();
    state_->waiting.push_back(text);
    state_->wake.notify_all();
}

bool SpeechService::isBuiltIn() {
#ifdef PUCKLANE_HAVE_SPEECHD
    return true;
#else
    return false;
#endif
}

}  // namespace pucklane
