#pragma once
// Currency amount: fixed point with four decimal places, held as a signed
// 64-bit count of ten-thousandths.
#include <QtGlobal>

struct Currency {
    qint64 units = 0;   // ten-thousandths

    static Currency fromUnits(qint64 u) { return Currency{u}; }
    // Rounds to the nearest ten-thousandth; a value outside the range of the
    // type raises EInvalidOp ("Invalid floating point operation").
    static Currency fromDouble(double value);
    double toDouble() const { return double(units) / 10000.0; }

    friend bool operator==(Currency a, Currency b) { return a.units == b.units; }
};
