#include <cmath>

#include "Board.h"
#include "ExactLog.h"

namespace pucklane {

// Random draws

namespace {

// Whether every value within `margin` of x rounds to the same single as x.
bool roundsClearOf(double x, double margin) {
    const float f = static_cast<float>(x);
    return static_cast<float>(x - margin) == f && static_cast<float>(x + margin) == f;
}

}  // namespace

// The C libraries' log differ in the last bit now and then (glibc, whose
// variant also depends on the processor, and the browser's). A normal draw
// is rounded to single precision, where such a bit almost never shows: the
// draw uses the library's log when any log within one ulp of it gives the
// same two singles, and the correctly rounded log otherwise, so every
// platform draws as if with the correctly rounded one.
BoardPoint Board::gaussianPointWithMuX(double muX, double sigmaX, double muY, double sigmaY) {
    double u = 0.0;
    double v = 0.0;
    double s = 0.0;
    do {
        u = 2.0 * unif01() - 1.0;
        v = 2.0 * unif01() - 1.0;
        s = u * u + v * v;
    } while (s >= 1.0);
    double f = std::sqrt((std::log(s) * -2.0) / s);
    const double tx = (f * u) * sigmaX;
    const double ty = (f * v) * sigmaY;
    double x = tx + muX;
    double y = ty + muY;
    // One ulp of the log moves tx, ty by well under 2^-49 of themselves
    // (each further step rounds once); the margins are eight times that.
    constexpr double kTermMargin = 0x1p-46;
    constexpr double kSumMargin = 0x1p-48;
    if (!roundsClearOf(x, std::fabs(tx) * kTermMargin + std::fabs(x) * kSumMargin) ||
        !roundsClearOf(y, std::fabs(ty) * kTermMargin + std::fabs(y) * kSumMargin)) {
        f = std::sqrt((exactLog(s) * -2.0) / s);
        x = (f * u) * sigmaX + muX;
        y = (f * v) * sigmaY + muY;
    }
    return BoardPoint{static_cast<float>(x), static_cast<float>(y)};
}

}  // namespace pucklane
