/*
 * Holds the date pattern, time pattern and decimal separator taken from the system locale in one
 * singleton, and formats and parses with them. Only the patterns come from the system locale:
 * formatting and parsing run through QLocale::c() with those patterns, and byte texts are narrowed
 * to Latin-1 through singleByte. The patterns are adjusted on load, the year widened and the time
 * zone dropped, and made lenient again for reading. floatText, decimalText and parseFloat build
 * and check the digits themselves, with decimalSeparator as the only separator they write or
 * accept.
 */
#include "platform/formats.h"
#include "platform/exceptions.h"

#include <QLocale>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Applies fn to every unquoted run of one pattern letter; quoted text
// ('...') is copied unchanged.
template <typename Fn>
QString mapRuns(const QString& pattern, Fn fn)
{
    // For example "HH 'h' mm" gives fn the runs "HH" and "mm"; the quotes, the quoted h and the
    // blanks are copied one character at a time.
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        qsizetype n = 1;
        if (!quoted && c.isLetter()) {
            while (i + n < pattern.size() && pattern.at(i + n) == c)
                ++n;
            out += fn(c, pattern.mid(i, n));
        } else {
            out += c;
        }
        i += n;
    }
    return out;
}

QString widenYear(const QString& pattern)
{
    return mapRuns(pattern, [](QChar c, const QString& run) {
        // Only a run of exactly two: "dd/MM/yy" becomes "dd/MM/yyyy", while "yyyy" and a lone "y"
        // stay as they are.
        return (c == QLatin1Char('y') && run.size() == 2) ? QStringLiteral("yyyy") : run;
    });
}

QString withoutTimeZone(const QString& pattern)
{
    // For example "HH:mm:ss (t)" loses its run of t, leaving "()", which is removed, and the
    // trailing blank is trimmed, giving "HH:mm:ss".
    QString out = mapRuns(pattern, [](QChar c, const QString& run) {
        return c == QLatin1Char('t') ? QString() : run;
    });
    out.replace(QStringLiteral("()"), QString());
    out = out.trimmed();
    while (out.contains(QStringLiteral("  ")))
        out.replace(QStringLiteral("  "), QStringLiteral(" "));
    return out;
}

// For reading, two-letter numeric fields also accept one digit.
QString lenientPattern(const QString& pattern)
{
    // For example "dd/MM/yyyy" becomes "d/M/yyyy"; the year and any run of another length stay.
    return mapRuns(pattern, [](QChar c, const QString& run) {
        static const QString numeric = QStringLiteral("dMHhms");
        return (run.size() == 2 && numeric.contains(c)) ? QString(c) : run;
    });
}

QByteArray latin1(const QString& s)
{
    return singleByte(s);
}

QString blanksTrimmed(const QByteArray& text)
{
    return QString::fromLatin1(text).trimmed();
}

} // namespace

QByteArray singleByte(const QString& text)
{
    return text.toLatin1();   // '?' for a character above U+00FF
}

SystemFormats& SystemFormats::instance()
{
    static SystemFormats formats;
    return formats;
}

SystemFormats::SystemFormats()
{
    loadFromLocale();
}

void SystemFormats::loadFromLocale()
{
    const QLocale locale = QLocale::system();
    shortDateFormat = widenYear(locale.dateFormat(QLocale::ShortFormat));
    longTimeFormat = withoutTimeZone(locale.timeFormat(QLocale::LongFormat));
    const QString point = locale.decimalPoint();
    // Kept only as one character within Latin-1, because floatText, decimalText and parseFloat use
    // it as a single byte; otherwise '.' is used.
    decimalSeparator = (point.size() == 1 && point.at(0).unicode() < 256) ? point.at(0) : QLatin1Char('.');
}

QString SystemFormats::dateString(QDate date) const
{
    return QLocale::c().toString(date, shortDateFormat);
}

QByteArray SystemFormats::dateText(QDate date) const
{
    return latin1(dateString(date));
}

QByteArray SystemFormats::timeText(QTime time) const
{
    return latin1(QLocale::c().toString(time, longTimeFormat));
}

QByteArray SystemFormats::dateTimeText(const QDateTime& dateTime) const
{
    QByteArray text = dateText(dateTime.date());
    // A time of exactly 00:00:00 gives the date alone.
    if (dateTime.time() != QTime(0, 0))
        text += ' ' + timeText(dateTime.time());
    return text;
}

QByteArray SystemFormats::floatText(double value) const
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0";

    // 15 significant digits, rounded: d.dddddddddddddde[+-]x
    char buf[64];
    // For 1234.5 this gives "1.23450000000000e+03": the digits become "12345" once the point and
    // trailing zeros go, with exponent 3.
    std::snprintf(buf, sizeof buf, "%.14e", value);
    const QByteArray sci(buf);
    const qsizetype ePos = sci.indexOf('e');
    const bool negative = sci.startsWith('-');
    QByteArray digits = sci.mid(negative ? 1 : 0, ePos - (negative ? 1 : 0));
    digits.replace(".", "");
    const int exponent = std::atoi(sci.constData() + ePos + 1);
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);

    const char sep = decimalSeparator.toLatin1();
    QByteArray out = negative ? "-" : "";
    // For example 1e15 gives exponent 15 and the text "1E15".
    if (exponent > 14 || exponent < -4) {
        out += digits.left(1);
        if (digits.size() > 1)
            out += sep + digits.mid(1);
        out += 'E' + QByteArray::number(exponent);
    } else if (exponent >= 0) {
        // Too few digits for the whole part: 1000.0 has digits "1" and exponent 3, giving "1000".
        if (digits.size() <= exponent + 1) {
            out += digits + QByteArray(exponent + 1 - digits.size(), '0');
        } else {
            out += digits.left(exponent + 1) + sep + digits.mid(exponent + 1);
        }
    } else {
        // For 0.00012 the digits are "12" with exponent -4, giving "0", the separator, "000" and
        // "12".
        out += QByteArray("0") + sep + QByteArray(-exponent - 1, '0') + digits;
    }
    return out;
}

QByteArray SystemFormats::decimalText(qint64 unscaled, int scale) const
{
    const bool negative = unscaled < 0;
    // The negation is done in unsigned arithmetic so that the most negative qint64 gets its
    // magnitude, 2^63, too.
    quint64 magnitude = negative ? 0 - static_cast<quint64>(unscaled) : static_cast<quint64>(unscaled);
    if (magnitude == 0)
        return "0";
    // Twenty places hold the largest 64-bit magnitude, which has twenty digits.
    char buffer[20];
    char* const end = buffer + sizeof buffer;
    char* digits = end;
    do {
        *--digits = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    const qsizetype n = end - digits;

    QByteArray out;
    // For example 12 with scale -2 gives "1200".
    if (scale <= 0) {
        out.reserve(1 + n - scale);
        if (negative)
            out += '-';
        out.append(digits, n);
        out.append(-scale, '0');
        return out;
    }
    // The fraction is the last `scale` digits, zeros in front when there are
    // fewer, without its trailing zeros; the whole part is "0" when empty.
    qsizetype fraction = scale;
    // For 1500 with scale 2 both trailing zeros drop, fraction becomes 0 and the text is "15"; for
    // 5 with scale 3, k runs -2, -1, 0, so the text is "0", the separator and "005".
    for (const char* p = end - 1; fraction > 0 && p >= digits && *p == '0'; --p)
        --fraction;
    out.reserve(3 + n + scale);
    if (negative)
        out += '-';
    if (n > scale)
        out.append(digits, n - scale);
    else
        out += '0';
    if (fraction > 0) {
        out += decimalSeparator.toLatin1();
        for (qsizetype j = 0; j < fraction; ++j) {
            const qsizetype k = n - scale + j;   // index of the fraction's j-th digit
            out += k < 0 ? '0' : digits[k];
        }
    }
    return out;
}

QDate SystemFormats::parseDate(const QString& text) const
{
    // The text is trimmed and read with the lenient pattern, so with "dd/MM/yyyy" a text such as
    // "5/3/2020" reads too.
    const QDate date = QLocale::c().toDate(text.trimmed(), lenientPattern(shortDateFormat));
    if (!date.isValid())
        throw EConvertError(QLatin1Char('\'') + text + QStringLiteral("' is not a valid date"));
    return date;
}

QDate SystemFormats::parseDate(const QByteArray& text) const
{
    return parseDate(QString::fromLatin1(text));
}

QTime SystemFormats::parseTime(const QByteArray& text) const
{
    const QTime time = QLocale::c().toTime(blanksTrimmed(text), lenientPattern(longTimeFormat));
    if (!time.isValid())
        throw EConvertError(QLatin1Char('\'') + QString::fromLatin1(text) + QStringLiteral("' is not a valid time"));
    return time;
}

double SystemFormats::parseFloat(const QByteArray& text) const
{
    // With ',' as separator, "1,5e3" becomes "1.5e3" and reads as 1500; "1." and ",5" read too,
    // while "e5", "1,5e" or trailing characters fail.
    const QByteArray t = text.trimmed();
    const char sep = decimalSeparator.toLatin1();
    // [sign] digits [sep digits] [E [sign] digits], at least one mantissa digit
    QByteArray plain;
    qsizetype i = 0;
    int mantissaDigits = 0;
    if (i < t.size() && (t.at(i) == '+' || t.at(i) == '-'))
        plain += t.at(i++);
    for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t.at(i))); ++i, ++mantissaDigits)
        plain += t.at(i);
    if (i < t.size() && t.at(i) == sep) {
        plain += '.';
        for (++i; i < t.size() && std::isdigit(static_cast<unsigned char>(t.at(i))); ++i, ++mantissaDigits)
            plain += t.at(i);
    }
    bool ok = mantissaDigits > 0;
    if (ok && i < t.size() && (t.at(i) == 'e' || t.at(i) == 'E')) {
        plain += 'e';
        ++i;
        if (i < t.size() && (t.at(i) == '+' || t.at(i) == '-'))
            plain += t.at(i++);
        int expDigits = 0;
        for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t.at(i))); ++i, ++expDigits)
            plain += t.at(i);
        ok = expDigits > 0;
    }
    double value = 0;
    // The whole trimmed text must be consumed before plain is converted; anything left over fails.
    if (ok && i == t.size())
        value = plain.toDouble(&ok);
    else
        ok = false;
    if (!ok)
        throw EConvertError(QLatin1Char('\'') + QString::fromLatin1(text) + QStringLiteral("' is not a valid floating point value"));
    return value;
}
