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

// One ulp of the log moves tx, ty by well under 2^-49 of themselves (each
// further step rounds once); the margins are eight times that.
constexpr double kTermMargin = 0x1p-46;
constexpr double kSumMargin = 0x1p-48;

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

// The uniform draws first, in their order; then, in loops over all draws
// that run in vectors, the logs, the normal points and the throws, with
// normalFromPair's and noisyThrowFrom's arithmetic step for step; the rare
// draws near a rounding boundary are then redone with the correctly rounded
// log, one by one.
void Board::generateNoisyThrows(BoardRect plan, double noise, BoardRect* out, int count) {
    constexpr int kDraws = 2 * kMaxNoisyThrows;
    const double k = noise;
    const int draws = 2 * count;
    double us[kDraws];
    double vs[kDraws];
    double squares[kDraws];
    for (int i = 0; i < draws; ++i) {
        const PolarPair p = drawPolarPair();
        us[i] = p.u;
        vs[i] = p.v;
        squares[i] = p.s;
    }
    double logs[kDraws];
    for (int i = 0; i < draws; ++i) {
        logs[i] = quickLog(squares[i]);
    }
    // Draw 2n is the launch's (g1), 2n + 1 the target's (g2).
    double sigmaXs[kDraws];
    double sigmaYs[kDraws];
    for (int n = 0; n < count; ++n) {
        sigmaXs[2 * n] = 0.1 * k;
        sigmaYs[2 * n] = 0.05 * k;
        sigmaXs[2 * n + 1] = 0.5 * k;
        sigmaYs[2 * n + 1] = 1.5 * k;
    }
    float gx[kDraws];
    float gy[kDraws];
    double clear[kDraws];  // 1: the quick log's singles stand
    for (int i = 0; i < draws; ++i) {
        const double f = std::sqrt((logs[i] * -2.0) / squares[i]);
        const double tx = (f * us[i]) * sigmaXs[i];
        const double ty = (f * vs[i]) * sigmaYs[i];
        const double x = tx + 0.0;
        const double y = ty + 0.0;
        const double xMargin = std::fabs(tx) * kTermMargin + std::fabs(x) * kSumMargin;
        const double yMargin = std::fabs(ty) * kTermMargin + std::fabs(y) * kSumMargin;
        const float fx = static_cast<float>(x);
        const float fy = static_cast<float>(y);
        // roundsClearOf, its singles compared as the doubles they widen to.
        const double dx = static_cast<double>(fx);
        const double dy = static_cast<double>(fy);
        const double lowX = static_cast<double>(static_cast<float>(x - xMargin));
        const double highX = static_cast<double>(static_cast<float>(x + xMargin));
        const double lowY = static_cast<double>(static_cast<float>(y - yMargin));
        const double highY = static_cast<double>(static_cast<float>(y + yMargin));
        const double clearX = lowX == dx ? (highX == dx ? 1.0 : 0.0) : 0.0;
        const double clearY = lowY == dy ? (highY == dy ? 1.0 : 0.0) : 0.0;
        clear[i] = clearX * clearY;
        gx[i] = fx;
        gy[i] = fy;
    }
    for (int i = 0; i < draws; ++i) {
        if (clear[i] != 1.0) {
            const BoardPoint g = normalFromPair(PolarPair{us[i], vs[i], squares[i]}, logs[i], 0,
                                                sigmaXs[i], 0, sigmaYs[i]);
            gx[i] = g.x;
            gy[i] = g.y;
        }
    }
    const double f = friction();
    const double height = boardHeight();
    for (int n = 0; n < count; ++n) {
        const float launchX = plan.origin.x + gx[2 * n];
        const float launchY = plan.origin.y + gy[2 * n];
        const float dX = (plan.size.width + gx[2 * n + 1]) - launchX;
        const float dY = (plan.size.height + gy[2 * n + 1]) - launchY;
        const double m = std::sqrt(static_cast<double>(dX * dX + dY * dY));
        const double q = std::sqrt((f + f) / m);
        // A target on the launch point itself has no direction: no velocity.
        const float vx = static_cast<float>(q * static_cast<double>(dX));
        const float vy = static_cast<float>(q * static_cast<double>(dY));
        out[n].size.width = m > 0.0 ? vx : 0.0f;
        out[n].size.height = m > 0.0 ? vy : 0.0f;
        // fmin(1, fmax(x, 0)) and fmin(height, y), NaN included, for a height
        // above zero.
        const double x = static_cast<double>(launchX);
        const double y = static_cast<double>(launchY);
        out[n].origin.x = static_cast<float>(x > 0.0 ? (x < 1.0 ? x : 1.0) : 0.0);
        out[n].origin.y = static_cast<float>(y < height ? y : height);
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
