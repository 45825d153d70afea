#pragma once
// The system's date, time and number formats: one settings object, loaded
// from the system locale at start. The byte texts are those written to
// single-byte files: a character that Latin-1 cannot hold becomes '?'
// (singleByte). Boxes hold the Unicode texts.
#include <QByteArray>
#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

class SystemFormats {
public:
    static SystemFormats& instance();

    QString shortDateFormat;   // Qt date pattern, e.g. "dd/MM/yyyy"
    QString longTimeFormat;    // Qt time pattern, e.g. "HH:mm:ss"
    QChar decimalSeparator;

    // Reads the three settings from QLocale::system(). A two-digit year is
    // widened to four digits so that a date read back from its text is the
    // same date; a time-zone field is dropped from the time pattern.
    void loadFromLocale();

    // The date as the boxes show it.
    QString dateString(QDate date) const;
    QByteArray dateText(QDate date) const;
    QByteArray timeText(QTime time) const;
    // The date, and when the time of day is not 00:00:00 a blank and the time.
    QByteArray dateTimeText(const QDateTime& dateTime) const;
    // General decimal form: up to 15 significant digits, fixed notation
    // unless the decimal exponent is above 14 or below -4.
    QByteArray floatText(double value) const;
    // unscaled * 10^-scale, exact, without trailing fraction zeros.
    QByteArray decimalText(qint64 unscaled, int scale) const;

    // Each throws EConvertError when the text does not parse.
    QDate parseDate(const QString& text) const;
    QDate parseDate(const QByteArray& text) const;
    QTime parseTime(const QByteArray& text) const;
    double parseFloat(const QByteArray& text) const;

private:
    SystemFormats();
};

// A text as a single-byte file holds it: Latin-1, '?' for any other character.
QByteArray singleByte(const QString& text);
