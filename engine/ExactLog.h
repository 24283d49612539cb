#pragma once

#include <cstdint>
#include <cstring>

namespace pucklane {

// The natural logarithm of x > 0 rounded correctly to double (to within
// rounding errors of about 2^-100 of the result), in plain double
// arithmetic: the same bits with any C library. Slow (a few hundred
// operations); for the rare draws where the C library's last bit matters.
double exactLog(double x);

// quickLog's constants: ln 2 in two parts, and the polynomial's.
namespace quick_log {
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kLg1 = 6.666666666666735130e-01;
constexpr double kLg2 = 3.999999999940941908e-01;
constexpr double kLg3 = 2.857142874366239149e-01;
constexpr double kLg4 = 2.222219843214978396e-01;
constexpr double kLg5 = 1.818357216161805012e-01;
constexpr double kLg6 = 1.531383769920937332e-01;
constexpr double kLg7 = 1.479819860511658591e-01;
}  // namespace quick_log

// The natural logarithm of a normal, finite x > 0, within one ulp (the
// classic reduction to [sqrt(1/2), sqrt(2)) and its degree-14 odd
// polynomial in s = f / (2 + f)): in plain double arithmetic, inline and
// with no call into the C library, so a loop of them runs side by side.
// Zero, subnormal, infinite and NaN arguments are the caller's to keep out.
inline double quickLog(double x) {
    using namespace quick_log;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    auto hx = static_cast<std::int32_t>(bits >> 32);
    std::int32_t k = (hx >> 20) - 1023;
    hx &= 0x000fffff;
    // The mantissa, or half of it, in [sqrt(1/2), sqrt(2)).
    const std::int32_t i = (hx + 0x95f64) & 0x100000;
    bits = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(hx | (i ^ 0x3ff00000))) << 32) |
           (bits & 0xffffffffu);
    k += i >> 20;
    double m = 0.0;
    std::memcpy(&m, &bits, sizeof m);
    const double f = m - 1.0;
    const double s = f / (2.0 + f);
    const double dk = static_cast<double>(k);
    const double z = s * s;
    const double w = z * z;
    const double t1 = w * (kLg2 + w * (kLg4 + w * kLg6));
    const double t2 = z * (kLg1 + w * (kLg3 + w * (kLg5 + w * kLg7)));
    const double r = t2 + t1;
    // Away from 1 the half square of f is split off, for accuracy.
    if (((hx - 0x6147a) | (0x6b851 - hx)) > 0) {
        const double hfsq = 0.5 * f * f;
        return dk * kLn2Hi - ((hfsq - (s * (hfsq + r) + dk * kLn2Lo)) - f);
    }
    return dk * kLn2Hi - ((s * (f - r) - dk * kLn2Lo) - f);
}

}  // namespace pucklane
