#include "ExactLog.h"

#include <cmath>

namespace pucklane {

namespace {

// A double-double: hi + lo with |lo| <= half an ulp of hi. The operations are
// exact splits and sums; they rely on -ffp-contract=off (no fused
// multiply-add), which every build of ours has.
struct DD {
    double hi;
    double lo;
};

DD quickTwoSum(double a, double b) {
    const double s = a + b;
    return DD{s, b - (s - a)};
}

DD twoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return DD{s, (a - (s - bb)) + (b - bb)};
}

DD twoProd(double a, double b) {
    constexpr double kSplit = 134217729.0;  // 2^27 + 1
    const double p = a * b;
    const double ca = kSplit * a;
    const double ah = ca - (ca - a);
    const double al = a - ah;
    const double cb = kSplit * b;
    const double bh = cb - (cb - b);
    const double bl = b - bh;
    return DD{p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DD add(DD a, DD b) {
    const DD s = twoSum(a.hi, b.hi);
    const DD t = twoSum(a.lo, b.lo);
    const DD u = quickTwoSum(s.hi, s.lo + t.hi);
    return quickTwoSum(u.hi, u.lo + t.lo);
}

DD mul(DD a, DD b) {
    const DD p = twoProd(a.hi, b.hi);
    return quickTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

DD div(DD a, DD b) {
    const double q1 = a.hi / b.hi;
    DD r = add(a, mul(DD{-q1, 0.0}, b));
    const double q2 = r.hi / b.hi;
    r = add(r, mul(DD{-q2, 0.0}, b));
    const double q3 = r.hi / b.hi;
    return add(quickTwoSum(q1, q2), DD{q3, 0.0});
}

}  // namespace

double exactLog(double x) {
    if (!(x > 0.0) || !std::isfinite(x)) {
        return std::log(x);  // zero, negative, infinite or NaN: no rounding to decide
    }
    // x = m * 2^k with m in [sqrt(1/2), sqrt(2)).
    int k = 0;
    double m = std::frexp(x, &k);
    if (m < 0.70710678118654752440) {
        m *= 2.0;
        k -= 1;
    }
    // log(m) = 2 atanh(t), t = (m - 1) / (m + 1), |t| < 0.172: the odd series
    // t + t^3/3 + t^5/5 + ... reaches 2^-110 of its sum within 24 terms.
    const DD t = div(DD{m - 1.0, 0.0}, twoSum(m, 1.0));  // m - 1 is exact here
    const DD t2 = mul(t, t);
    constexpr int kTerms = 24;
    DD series = div(DD{1.0, 0.0}, DD{2.0 * kTerms + 1.0, 0.0});
    for (int n = kTerms - 1; n >= 0; --n) {
        series = add(mul(series, t2), div(DD{1.0, 0.0}, DD{2.0 * n + 1.0, 0.0}));
    }
    const DD logM = mul(DD{2.0 * t.hi, 2.0 * t.lo}, series);

    // k ln 2, with ln 2 split into a double and its remainder.
    constexpr double kLn2Hi = 0x1.62e42fefa39efp-1;
    constexpr double kLn2Lo = 0x1.abc9e3b39803fp-56;
    const double kd = static_cast<double>(k);
    const DD kLn2 = add(twoProd(kd, kLn2Hi), twoProd(kd, kLn2Lo));
    const DD sum = add(kLn2, logM);
    return sum.hi + sum.lo;
}

}  // namespace pucklane
