#include "platform/ServiceThread.h"

#include <chrono>
#include <thread>

namespace pucklane {

namespace {

// How long the game waits, at its end, for a service that doesn't answer.
constexpr auto kStopWait = std::chrono::seconds(1);

}  // namespace

void ServiceThread::start(const std::shared_ptr<Shared>& shared, std::function<void()> work) {
    if (!work) {
        shared->done = true;
        return;
    }
    std::thread([shared, work = std::move(work)] {
        work();
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->done = true;
        shared->finished.notify_all();
    }).detach();
}

void ServiceThread::stop(Shared& shared, const std::function<void()>& interrupt) {
    std::unique_lock<std::mutex> lock(shared.mutex);
    shared.stopping = true;
    shared.wake.notify_all();
    if (interrupt) interrupt();
    shared.finished.wait_for(lock, kStopWait, [&] { return shared.done; });
}

}  // namespace pucklane
