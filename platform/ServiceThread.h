#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace pucklane {

// The thread a slow system service (speech, notifications) is talked to
// on, so the game never waits on it for long: what the thread and its owner
// share, and how it starts and stops.
class ServiceThread {
  public:
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;  // news for the thread
        bool stopping = false;
        bool done = false;  // the thread has ended, or never started
        std::condition_variable finished;
    };

    // Runs `work` on a thread of its own, which holds `shared` too; `work`
    // returns once `stopping` is set. Without `work` (a build without the
    // service) it is done at once.
    static void start(const std::shared_ptr<Shared>& shared, std::function<void()> work);
    // Sets `stopping`, wakes the thread, calls `interrupt` under the lock (to
    // cut a wait on the service short) and waits up to a second for the
    // thread to end; one that doesn't (a service that never answers) is left
    // to the process's end.
    static void stop(Shared& shared, const std::function<void()>& interrupt = {});
};

}  // namespace pucklane
