/*
 * Converts a 128-bit count of ten-thousandths to Currency and refuses any count outside 64 bits.
 */
#include "platform/currency.h"
#include "platform/exceptions.h"

#include <limits>

Currency Currency::fromWideUnits(__int128 u)
{
    if (u < std::numeric_limits<qint64>::min() || u > std::numeric_limits<qint64>::max())
        throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
    return Currency{qint64(u)};
}
