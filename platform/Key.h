#pragma once

namespace pucklane {

// The keys the game's screens answer, as the toolkit hands them on (views
// know no SDL key codes). R and S: the match's spoken repeat and score.
enum class Key { Left, Right, Up, Down, Space, Enter, Escape, Tab, R, S, Other };

}  // namespace pucklane
