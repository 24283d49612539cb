#pragma once

#include <memory>
#include <string>

namespace pucklane {

// The system's speech service (speech-dispatcher, found as its library
// finds it: SPEECHD_ADDRESS or the user's socket), for the desktop's spoken
// match. Sentences are spoken in order, each queued behind the last, on a
// thread of its own, so a slow or stuck service never holds the game up.
// None is started: without a running service, or in a build without the
// library, nothing is said.
class SpeechService {
  public:
    SpeechService();
    ~SpeechService();
    SpeechService(const SpeechService&) = delete;
    SpeechService& operator=(const SpeechService&) = delete;

    // Queues `text`; beyond kMaxWaiting sentences the oldest waiting is
    // dropped.
    void say(const std::string& text);
    // Whether this build can speak at all.
    static bool isBuiltIn();

    static constexpr std::size_t kMaxWaiting = 32;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace pucklane
