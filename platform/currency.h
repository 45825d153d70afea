#pragma once
// Currency amount: fixed point with four decimal places, held as a signed
// 64-bit count of ten-thousandths.
#include <QtGlobal>

struct Currency {
    qint64 units = 0;   // ten-thousandths

    static Currency fromUnits(qint64 u) { return Currency{u}; }
    // A count of ten-thousandths from wider arithmetic; a count outside the
    // range of the type raises EInvalidOp ("Invalid floating point operation").
    static Currency fromWideUnits(__int128 u);

    friend bool operator==(Currency a, Currency b) { return a.units == b.units; }
};
