#pragma once

namespace pucklane {

// The natural logarithm of x > 0 rounded correctly to double (to within
// rounding errors of about 2^-100 of the result), in plain double
// arithmetic: the same bits with any C library. Slow (a few hundred
// operations); for the rare draws where the C library's last bit matters.
double exactLog(double x);

}  // namespace pucklane
