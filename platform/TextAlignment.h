#pragma once

namespace pucklane {

enum class TextAlignment { Left, Center, Right };

}  // namespace pucklane
