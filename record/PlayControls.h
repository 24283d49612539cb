#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pucklane {

class KeyedArchiver;
class KeyedUnarchiver;

// How the player throws, kept with the record: by buttons on a touch screen
// rather than a drag, whether aiming sounds, and the key chosen for each
// keyboard action. A key is kept as a plain number the screens know (the
// record knows no keyboard); kDefaultKey stands for the action's own key,
// and is what a saved game without the key reads.
class PlayControls {
  public:
    enum class Action { Stronger, Weaker, AimLeft, AimRight, Throw, MoveLeft, MoveRight };
    static constexpr std::size_t kActions = 7;
    static constexpr std::int32_t kDefaultKey = -1;

    bool operator==(const PlayControls&) const = default;

    bool throwByButtons() const { return throwByButtons_; }
    void setThrowByButtons(bool v) { throwByButtons_ = v; }
    bool aimBySound() const { return aimBySound_; }
    void setAimBySound(bool v) { aimBySound_ = v; }
    std::int32_t key(Action a) const { return keys_[static_cast<std::size_t>(a)]; }
    void setKey(Action a, std::int32_t key) { keys_[static_cast<std::size_t>(a)] = key; }

    // Into and out of the saved game; keys a file lacks read as off and
    // kDefaultKey, and a key number out of any keyboard's range as kDefaultKey.
    void encode(KeyedArchiver& coder) const;
    void decode(KeyedUnarchiver& coder);

  private:
    bool throwByButtons_ = false;
    bool aimBySound_ = false;
    std::array<std::int32_t, kActions> keys_{kDefaultKey, kDefaultKey, kDefaultKey, kDefaultKey,
                                             kDefaultKey, kDefaultKey, kDefaultKey};
};

}  // namespace pucklane
