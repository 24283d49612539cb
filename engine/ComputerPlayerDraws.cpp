#include <cmath>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "ComputerPlayer.h"
#include "ExactLog.h"
#include "PointMath.h"

namespace pucklane {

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

#if defined(__wasm_simd128__)
// quickLog of a pair, step for step, its integer steps in 64-bit lanes
// (where WebAssembly's compiler moves them to 32-bit lanes and back).
v128_t quickLogPair(v128_t x) {
    using namespace quick_log;
    const v128_t bits = x;
    const v128_t hx = wasm_u64x2_shr(bits, 32);  // x > 0: the sign bit is clear
    v128_t k = wasm_i64x2_sub(wasm_u64x2_shr(hx, 20), wasm_i64x2_splat(1023));
    const v128_t mantissa = wasm_v128_and(hx, wasm_i64x2_splat(0x000fffff));
    const v128_t i = wasm_v128_and(wasm_i64x2_add(mantissa, wasm_i64x2_splat(0x95f64)),
                                   wasm_i64x2_splat(0x100000));
    const v128_t high = wasm_v128_or(mantissa, wasm_v128_xor(i, wasm_i64x2_splat(0x3ff00000)));
    const v128_t m =
        wasm_v128_or(wasm_i64x2_shl(high, 32), wasm_v128_and(bits, wasm_i64x2_splat(0xffffffff)));
    k = wasm_i64x2_add(k, wasm_u64x2_shr(i, 20));
    // A small integer to double: its bits added to those of 2^52 + 2^51.
    const v128_t magic = wasm_f64x2_splat(0x1.8p52);
    const v128_t dk = wasm_f64x2_sub(wasm_i64x2_add(magic, k), magic);
    const v128_t f = wasm_f64x2_sub(m, wasm_f64x2_splat(1.0));
    const v128_t s = wasm_f64x2_div(f, wasm_f64x2_add(wasm_f64x2_splat(2.0), f));
    const v128_t z = wasm_f64x2_mul(s, s);
    const v128_t w = wasm_f64x2_mul(z, z);
    const auto term = [](v128_t c, v128_t a, v128_t b) {  // c + a * b
        return wasm_f64x2_add(c, wasm_f64x2_mul(a, b));
    };
    const v128_t t1 = wasm_f64x2_mul(
        w,
        term(wasm_f64x2_splat(kLg2), w, term(wasm_f64x2_splat(kLg4), w, wasm_f64x2_splat(kLg6))));
    const v128_t t2 =
        wasm_f64x2_mul(z, term(wasm_f64x2_splat(kLg1), w,
                               term(wasm_f64x2_splat(kLg3), w,
                                    term(wasm_f64x2_splat(kLg5), w, wasm_f64x2_splat(kLg7)))));
    const v128_t r = wasm_f64x2_add(t2, t1);
    const v128_t hiPart = wasm_f64x2_mul(dk, wasm_f64x2_splat(kLn2Hi));
    const v128_t loPart = wasm_f64x2_mul(dk, wasm_f64x2_splat(kLn2Lo));
    const v128_t hfsq = wasm_f64x2_mul(wasm_f64x2_mul(wasm_f64x2_splat(0.5), f), f);
    const v128_t away = wasm_f64x2_sub(
        hiPart, wasm_f64x2_sub(
                    wasm_f64x2_sub(
                        hfsq, wasm_f64x2_add(wasm_f64x2_mul(s, wasm_f64x2_add(hfsq, r)), loPart)),
                    f));
    const v128_t near = wasm_f64x2_sub(
        hiPart, wasm_f64x2_sub(wasm_f64x2_sub(wasm_f64x2_mul(s, wasm_f64x2_sub(f, r)), loPart), f));
    const v128_t isAway =
        wasm_i64x2_gt(wasm_v128_or(wasm_i64x2_sub(mantissa, wasm_i64x2_splat(0x6147a)),
                                   wasm_i64x2_sub(wasm_i64x2_splat(0x6b851), mantissa)),
                      wasm_i64x2_splat(0));
    return wasm_v128_bitselect(away, near, isAway);
}

// The normal points and their rounding checks of generateNoisyThrows, a
// pair of draws at a time, for WebAssembly: its compiler narrows a pair of
// doubles to singles one lane at a time, where one instruction does it.
// The same operations in the same order; `draws` is even.
void normalPointsInLanes(const double* logs, const double* squares, const double* us,
                         const double* vs, const double* sigmaXs, const double* sigmaYs, float* gx,
                         float* gy, double* clear, int draws) {
    const v128_t minusTwo = wasm_f64x2_splat(-2.0);
    const v128_t zero = wasm_f64x2_splat(0.0);
    const v128_t one = wasm_f64x2_splat(1.0);
    const v128_t termMargin = wasm_f64x2_splat(kTermMargin);
    const v128_t sumMargin = wasm_f64x2_splat(kSumMargin);
    for (int i = 0; i < draws; i += 2) {
        const v128_t f = wasm_f64x2_sqrt(wasm_f64x2_div(
            wasm_f64x2_mul(wasm_v128_load(logs + i), minusTwo), wasm_v128_load(squares + i)));
        const v128_t tx =
            wasm_f64x2_mul(wasm_f64x2_mul(f, wasm_v128_load(us + i)), wasm_v128_load(sigmaXs + i));
        const v128_t ty =
            wasm_f64x2_mul(wasm_f64x2_mul(f, wasm_v128_load(vs + i)), wasm_v128_load(sigmaYs + i));
        const v128_t x = wasm_f64x2_add(tx, zero);
        const v128_t y = wasm_f64x2_add(ty, zero);
        const v128_t xMargin = wasm_f64x2_add(wasm_f64x2_mul(wasm_f64x2_abs(tx), termMargin),
                                              wasm_f64x2_mul(wasm_f64x2_abs(x), sumMargin));
        const v128_t yMargin = wasm_f64x2_add(wasm_f64x2_mul(wasm_f64x2_abs(ty), termMargin),
                                              wasm_f64x2_mul(wasm_f64x2_abs(y), sumMargin));
        // Singles in the two low lanes.
        const v128_t fx = wasm_f32x4_demote_f64x2_zero(x);
        const v128_t fy = wasm_f32x4_demote_f64x2_zero(y);
        const v128_t clearX = wasm_v128_and(
            wasm_f32x4_eq(wasm_f32x4_demote_f64x2_zero(wasm_f64x2_sub(x, xMargin)), fx),
            wasm_f32x4_eq(wasm_f32x4_demote_f64x2_zero(wasm_f64x2_add(x, xMargin)), fx));
        const v128_t clearY = wasm_v128_and(
            wasm_f32x4_eq(wasm_f32x4_demote_f64x2_zero(wasm_f64x2_sub(y, yMargin)), fy),
            wasm_f32x4_eq(wasm_f32x4_demote_f64x2_zero(wasm_f64x2_add(y, yMargin)), fy));
        const v128_t clearBoth = wasm_i64x2_extend_low_i32x4(wasm_v128_and(clearX, clearY));
        wasm_v128_store(clear + i, wasm_v128_and(clearBoth, one));
        wasm_v128_store64_lane(gx + i, fx, 0);
        wasm_v128_store64_lane(gy + i, fy, 0);
    }
}
#endif

// The uniform pair a polar normal draw accepts: s = u^2 + v^2 in (0, 1).
struct PolarPair {
    double u;
    double v;
    double s;
};

// Logs differ in the last bit now and then (the C libraries', glibc's
// variants by processor, the browser's, our quickLog). A normal draw is
// rounded to single precision, where such a bit almost never shows: the
// draw uses the quick log when any log within one ulp of it gives the same
// two singles, and the correctly rounded log otherwise, so every platform
// draws as if with the correctly rounded one.
PolarPair drawPolarPair(RandomGenerator& random) {
    PolarPair p{0.0, 0.0, 0.0};
    do {
        p.u = 2.0 * ComputerPlayer::unif01(random) - 1.0;
        p.v = 2.0 * ComputerPlayer::unif01(random) - 1.0;
        p.s = p.u * p.u + p.v * p.v;
    } while (p.s >= 1.0);
    return p;
}

// Any log within one ulp will do for logS: the result is checked against
// the rounding boundaries, and near one the correctly rounded log decides.
BoardPoint normalFromPair(PolarPair p, double logS, double muX, double sigmaX, double muY,
                          double sigmaY) {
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

}  // namespace

BoardPoint ComputerPlayer::gaussianPoint(RandomGenerator& random, double muX, double sigmaX,
                                         double muY, double sigmaY) {
    const PolarPair p = drawPolarPair(random);
    return normalFromPair(p, quickLog(p.s), muX, sigmaX, muY, sigmaY);
}

BoardRect ComputerPlayer::noisyThrow(RandomGenerator& random, BoardRect plan, double noise,
                                     double friction, double height) {
    const double k = noise;
    const BoardPoint g1 = gaussianPoint(random, 0, 0.1 * k, 0, 0.05 * k);
    const BoardPoint g2 = gaussianPoint(random, 0, 0.5 * k, 0, 1.5 * k);
    return noisyThrowFrom(plan, g1, g2, friction, height);
}

// The uniform draws first, in their order; then, in loops over all draws
// that run in vectors, the logs, the normal points and the throws, with
// normalFromPair's and noisyThrowFrom's arithmetic step for step; the rare
// draws near a rounding boundary are then redone with the correctly rounded
// log, one by one.
void ComputerPlayer::noisyThrows(RandomGenerator& random, BoardRect plan, double noise,
                                 double friction, double height, BoardRect* out, int count) {
    constexpr int kDraws = 2 * kMaxNoisyThrows;
    const double k = noise;
    const int draws = 2 * count;
    double us[kDraws];
    double vs[kDraws];
    double squares[kDraws];
    // drawPolarPair's rejection loop without its branch: every pair is
    // written, and the next pair overwrites a rejected one. About one pair
    // in five is rejected, at random, which a branch mispredicts.
    int drawn = 0;
    if (draws > 0) {
        random.drawPairs([&](int a, int b) {
            const double u = 2.0 * RandomGenerator::toUnit(a) - 1.0;
            const double v = 2.0 * RandomGenerator::toUnit(b) - 1.0;
            const double s = u * u + v * v;
            us[drawn] = u;
            vs[drawn] = v;
            squares[drawn] = s;
            drawn += s < 1.0 ? 1 : 0;
            return drawn < draws;
        });
    }
    double logs[kDraws];
#if defined(__wasm_simd128__)
    for (int i = 0; i < draws; i += 2) {
        wasm_v128_store(logs + i, quickLogPair(wasm_v128_load(squares + i)));
    }
#else
    for (int i = 0; i < draws; ++i) {
        logs[i] = quickLog(squares[i]);
    }
#endif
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
#if defined(__wasm_simd128__)
    normalPointsInLanes(logs, squares, us, vs, sigmaXs, sigmaYs, gx, gy, clear, draws);
#else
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
#endif
    for (int i = 0; i < draws; ++i) {
        if (clear[i] != 1.0) {
            const BoardPoint g = normalFromPair(PolarPair{us[i], vs[i], squares[i]}, logs[i], 0,
                                                sigmaXs[i], 0, sigmaYs[i]);
            gx[i] = g.x;
            gy[i] = g.y;
        }
    }
    const double f = friction;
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

BoardRect ComputerPlayer::noisyThrowFrom(BoardRect plan, BoardPoint g1, BoardPoint g2,
                                         double friction, double height) {
    const double f = friction;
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
        static_cast<float>(std::fmin(height, static_cast<double>(launch.y)))};
    return result;
}

}  // namespace pucklane
