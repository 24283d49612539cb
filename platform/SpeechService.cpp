#include "platform/SpeechService.h"

#include <cstdlib>
#include <deque>
#include <mutex>

#include "platform/ServiceThread.h"

#ifdef PUCKLANE_HAVE_SPEECHD
#include <speech-dispatcher/libspeechd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#endif

namespace pucklane {

struct SpeechService::State : ServiceThread::Shared {
    std::deque<std::string> waiting;
    int socket = -1;  // the service's, while connected
};

namespace {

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
    ServiceThread::start(state_, [state = state_.get()] { speak(*state); });
#else
    ServiceThread::start(state_, nullptr);
#endif
}

SpeechService::~SpeechService() {
    ServiceThread::stop(*state_, [this] {
#ifdef PUCKLANE_HAVE_SPEECHD
        // A reply it waits for comes no more: the wait ends at once.
        if (state_->socket >= 0) shutdown(state_->socket, SHUT_RDWR);
#endif
    });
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
