#pragma once

namespace pucklane {

// The keys the game's screens answer, as the toolkit hands them on (views
// know no SDL key codes).
enum class Key { Left, Right, Up, Down, Space, Enter, Escape, Tab, Other };

}  // namespace pucklane
