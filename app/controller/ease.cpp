#include "app/controller/ease.h"

#include <algorithm>

namespace quib {

namespace {

constexpr double kX1 = 0.42, kY1 = 0.0, kX2 = 0.58, kY2 = 1.0;

double bezier(double s, double p1, double p2)
{
    const double u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
}

} // namespace

double easeInOut(double x)
{
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    // x(s) is increasing, so bisection finds the parameter for x.
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (bezier(mid, kX1, kX2) < x ? lo : hi) = mid;
    }
    return bezier((lo + hi) / 2, kY1, kY2);
}

} // namespace quib
