#pragma once
// One column value as the data components hold it. Texts are bytes.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <vector>

struct Value {
    enum Kind : quint8 { Null, Int, Decimal, Float, Date, Time, Timestamp, Text, Bool, BlobId };

    Kind kind = Null;
    qint8 scale = 0;       // Decimal: the value is i * 10^scale (scale <= 0)
    union {
        qint64 i = 0;      // Int, Decimal, Bool; Date: Julian day; Time: msecs of day;
        double d;          // Timestamp: Julian day * 86400000 + msecs. Float: d.
                           // BlobId: the blob's id, read when the field is read.
    };
    QByteArray text;       // Text

    bool isNull() const { return kind == Null; }

    static Value null() { return {}; }
    static Value integer(qint64 v) { Value r; r.kind = Int; r.i = v; return r; }
    static Value decimal(qint64 unscaled, int scale) { Value r; r.kind = Decimal; r.i = unscaled; r.scale = qint8(scale); return r; }
    static Value floating(double v) { Value r; r.kind = Float; r.d = v; return r; }
    static Value date(QDate v) { Value r; r.kind = Date; r.i = v.toJulianDay(); return r; }
    static Value time(QTime v) { Value r; r.kind = Time; r.i = v.msecsSinceStartOfDay(); return r; }
    static Value timestamp(const QDateTime& v) {
        Value r; r.kind = Timestamp;
        r.i = v.date().toJulianDay() * 86400000LL + v.time().msecsSinceStartOfDay();
        return r;
    }
    static Value bytes(QByteArray v) { Value r; r.kind = Text; r.text = std::move(v); return r; }
    static Value boolean(bool v) { Value r; r.kind = Bool; r.i = v ? 1 : 0; return r; }
    static Value blobId(quint64 id) { Value r; r.kind = BlobId; r.i = qint64(id); return r; }

    QDate asDate() const {
        if (kind == Date) return QDate::fromJulianDay(i);
        if (kind == Timestamp) return QDate::fromJulianDay(i / 86400000LL);
        return {};
    }
    QTime asTime() const {
        if (kind == Time) return QTime::fromMSecsSinceStartOfDay(int(i));
        if (kind == Timestamp) return QTime::fromMSecsSinceStartOfDay(int(i % 86400000LL));
        return {};
    }
    QDateTime asDateTime() const { return QDateTime(asDate(), asTime()); }
};

using Row = std::vector<Value>;
