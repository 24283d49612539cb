#include <cmath>

#include "Board.h"
#include "ExactLog.h"
#include "PointMath.h"

namespace pucklane {

// Random draws

namespace {

// Whether every value within `margin` of x rounds to the same single as x.
bool roundsClearOf(double x, double margin) {
    const float f = static_cast<float>(x);
    return static_cast<float>(x - margin) == f && static_cast<float>(x + margin) == f;
}

}  // namespace

// Logs differ in the last bit now and then (the C libraries', glibc's
// variants by processor, the browser's, our quickLog). A normal draw is
// rounded to single precision, where such a bit almost never shows: the
// draw uses the quick log when any log within one ulp of it gives the same
// two singles, and the correctly rounded log otherwise, so every platform
// draws as if with the correctly rounded one.
inline Board::PolarPair Board::drawPolarPair() {
    PolarPair p{0.0, 0.0, 0.0};
    do {
        p.u = 2.0 * unif01() - 1.0;
        p.v = 2.0 * unif01() - 1.0;
        p.s = p.u * p.u + p.v * p.v;
    } while (p.s >= 1.0);
    return p;
}

// Any log within one ulp will do for logS: the result is checked against
// the rounding boundaries, and near one the correctly rounded log decides.
inline BoardPoint Board::normalFromPair(PolarPair p, double logS, double muX, double sigmaX,
                                        double muY, double sigmaY) {
    const double u = p.u;
    const double v = p.v;
    const double s = p.s;
    double f = std::sqrt((logS * -2.0) / s);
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

BoardPoint Board::gaussianPointWithMuX(double muX, double sigmaX, double muY, double sigmaY) {
    const PolarPair p = drawPolarPair();
    return normalFromPair(p, quickLog(p.s), muX, sigmaX, muY, sigmaY);
}

// Noisy throws

BoardRect Board::generateNoisyThrow(BoardRect plan, double noise) {
    const double k = noise;
    const BoardPoint g1 = gaussianPointWithMuX(0, 0.1 * k, 0, 0.05 * k);
    const BoardPoint g2 = gaussianPointWithMuX(0, 0.5 * k, 0, 1.5 * k);
    return noisyThrowFrom(plan, g1, g2);
}

// The uniform draws first, in their order; then the logs, which depend on
// nothing but their pair, side by side; then the throws.
void Board::generateNoisyThrows(BoardRect plan, double noise, BoardRect* out, int count) {
    const double k = noise;
    PolarPair pairs[2 * kMaxNoisyThrows];
    double logs[2 * kMaxNoisyThrows];
    for (int i = 0; i < 2 * count; ++i) {
        pairs[i] = drawPolarPair();
    }
    for (int i = 0; i < 2 * count; ++i) {
        logs[i] = quickLog(pairs[i].s);
    }
    for (int n = 0; n < count; ++n) {
        const BoardPoint g1 = normalFromPair(pairs[2 * n], logs[2 * n], 0, 0.1 * k, 0, 0.05 * k);
        const BoardPoint g2 =
            normalFromPair(pairs[2 * n + 1], logs[2 * n + 1], 0, 0.5 * k, 0, 1.5 * k);
        out[n] = noisyThrowFrom(plan, g1, g2);
    }
}

inline BoardRect Board::noisyThrowFrom(BoardRect plan, BoardPoint g1, BoardPoint g2) const {
    const double f = friction();
    const BoardPoint launch = addToPoint(plan.origin, g1);
    const BoardPoint target = addToPoint(pointFromSize(plan.size), g2);
    const BoardPoint d = subtractFromPoint(target, launch);
    const double m = magnitudeOfPoint(d);

    BoardRect result;
    if (m > 0.0) {
        const double q = std::sqrt((f + f) / m);
        result.size = BoardSize{static_cast<float>(q * static_cast<double>(d.x)),
                                static_cast<float>(q * static_cast<double>(d.y))};
    }
    // A target on the launch point itself has no direction: no velocity.
    result.origin = BoardPoint{
        static_cast<float>(std::fmin(1.0, std::fmax(static_cast<double>(launch.x), 0.0))),
        static_cast<float>(std::fmin(boardHeight(), static_cast<double>(launch.y)))};
    return result;
}

}  // namespace pucklane
