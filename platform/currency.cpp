#include "platform/currency.h"
#include "platform/exceptions.h"

#include <cmath>

Currency Currency::fromDouble(double value)
{
    // Whole part and fraction apart: the whole part times 10000 is exact in
    // 64-bit integers, so a whole amount converts without rounding error.
    const auto invalid = [] { return EInvalidOp(QStringLiteral("Invalid floating point operation")); };
    if (!(std::fabs(value) < 1e15))
        throw invalid();
    const double whole = std::trunc(value);
    const qint64 fraction = qint64(std::nearbyint((value - whole) * 10000.0));
    qint64 units = 0;
    if (__builtin_mul_overflow(qint64(whole), qint64(10000), &units) || __builtin_add_overflow(units, fraction, &units))
        throw invalid();
    return Currency{units};
}
