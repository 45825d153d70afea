/*
 * Tests the text conversions the platform layer offers: SQL quoting, the whole-number check, and
 * the float, decimal, date and time texts and parsers of the SystemFormats singleton. Each
 * data-driven slot reads rows from its _data partner. Because SystemFormats is one shared
 * instance, every test sets the format fields it depends on right before the call, so rows do not
 * depend on earlier tests. The locale tests start this same executable again with a changed
 * environment and kShowFormats set. In that case main prints the formats loaded from the locale
 * and returns without running any slot.
 */
#include <QtTest>
#include <QProcess>
#include <cmath>
#include <limits>

#include "platform/exceptions.h"
#include "platform/formats.h"
#include "platform/sqltext.h"

// Run with TST_PURETEXT_SHOW_FORMATS set, the program prints the formats
// loaded from its locale and ends; the locale tests start it that way.
static const char kShowFormats[] = "TST_PURETEXT_SHOW_FORMATS";

// Each slot with a _data partner runs once per row of that table.
class TstPureText : public QObject {
    Q_OBJECT
private slots:
    void quoted_data();
    void quoted();
    void wholeNumber_data();
    void wholeNumber();

    void floatText_data();
    void floatText();
    void decimalText_data();
    void decimalText();
    void dateAndTimeTexts();
    void parseDate_data();
    void parseDate();
    void parseTimeRejects();
    void parseFloat_data();
    void parseFloat();
    void localeFormats_data();
    void localeFormats();
};

// Every single quote is doubled and the whole text is wrapped in quotes: "O'B" becomes 'O''B', and
// empty input gives just the two outer quotes.
void TstPureText::quoted_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("empty") << QByteArray() << QByteArray("''");
    QTest::newRow("plain") << QByteArray("CP") << QByteArray("'CP'");
    QTest::newRow("inner quote") << QByteArray("O'B") << QByteArray("'O''B'");
    QTest::newRow("only quotes") << QByteArray("''") << QByteArray("''''''");
    // Doubling keeps the whole input inside one literal, so the quotes it carries cannot close it.
    QTest::newRow("injection") << QByteArray("x' OR '1'='1") << QByteArray("'x'' OR ''1''=''1'");
    // Bytes above 127 pass through unchanged.
    QTest::newRow("high byte") << QByteArray("A\xF1o") << QByteArray("'A\xF1o'");
}

void TstPureText::quoted()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(quotedLiteral(text), expected);
}

// Accepted: an optional single leading minus, then one or more ASCII digits and nothing else;
// leading zeros are allowed. A plus sign, blanks, a decimal point and any other byte all reject
// the text.
void TstPureText::wholeNumber_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("whole");
    QTest::newRow("21") << QByteArray("21") << true;
    QTest::newRow("leading zero") << QByteArray("021") << true;
    QTest::newRow("negative") << QByteArray("-5") << true;
    QTest::newRow("zero") << QByteArray("0") << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("minus alone") << QByteArray("-") << false;
    QTest::newRow("plus") << QByteArray("+5") << false;
    QTest::newRow("double minus") << QByteArray("--5") << false;
    QTest::newRow("leading blank") << QByteArray(" 21") << false;
    QTest::newRow("trailing blank") << QByteArray("21 ") << false;
    QTest::newRow("inner blank") << QByteArray("2 1") << false;
    QTest::newRow("letter") << QByteArray("2a") << false;
    QTest::newRow("quote") << QByteArray("21'") << false;
    QTest::newRow("decimal") << QByteArray("1.0") << false;
    QTest::newRow("superscript digit") << QByteArray("2\xB3") << false;
    // The explicit size keeps the NUL inside the array; without it the constructor would stop at
    // the NUL and leave "2", which is whole.
    QTest::newRow("NUL") << QByteArray("2\0", 2) << false;
}

void TstPureText::wholeNumber()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, whole);
    QCOMPARE(isWholeNumber(text), whole);
}

// Up to 15 significant digits with trailing zeros dropped, and negative zero printed as "0". 0.1 +
// 0.2 is 0.30000000000000004 as a double and prints as 0.3. Values from 1E15 up and below 1E-4 use
// an exponent with no plus sign or padding: 0.0001 stays fixed, 0.00001 gives 1E-5.
void TstPureText::floatText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QByteArray>("expected");
    const QChar c(','), p('.');
    QTest::newRow("zero") << 0.0 << c << QByteArray("0");
    QTest::newRow("negative zero") << -0.0 << c << QByteArray("0");
    QTest::newRow("whole") << 100.0 << c << QByteArray("100");
    QTest::newRow("fraction comma") << 1234.5 << c << QByteArray("1234,5");
    QTest::newRow("fraction point") << 1234.5 << p << QByteArray("1234.5");
    QTest::newRow("negative") << -2.25 << c << QByteArray("-2,25");
    QTest::newRow("one tenth") << 0.1 << p << QByteArray("0.1");
    QTest::newRow("sum noise") << (0.1 + 0.2) << p << QByteArray("0.3");
    QTest::newRow("third") << (1.0 / 3) << p << QByteArray("0.333333333333333");
    QTest::newRow("two thirds") << (2.0 / 3) << p << QByteArray("0.666666666666667");
    QTest::newRow("rounds up to whole") << 99999.9999999999999 << p << QByteArray("100000");
    QTest::newRow("15 digits") << 123456789012345.0 << p << QByteArray("123456789012345");
    QTest::newRow("big money") << 987654321.75 << c << QByteArray("987654321,75");
    QTest::newRow("1E15") << 1e15 << p << QByteArray("1E15");
    // Seventeen digits are rounded to 15 significant ones: 1.23456789012345|67 becomes
    // 1.23456789012346E16.
    QTest::newRow("17 digits") << 12345678901234567.0 << p << QByteArray("1.23456789012346E16");
    QTest::newRow("small fixed") << 0.0001 << p << QByteArray("0.0001");
    QTest::newRow("small sci") << 0.00001 << p << QByteArray("1E-5");
    QTest::newRow("small sci fraction") << -1.5e-7 << c << QByteArray("-1,5E-7");
}

void TstPureText::floatText()
{
    QFETCH(double, value);
    QFETCH(QChar, separator);
    QFETCH(QByteArray, expected);
    SystemFormats& f = SystemFormats::instance();
    // floatText reads the separator from the singleton, so it is set right before the call.
    f.decimalSeparator = separator;
    QCOMPARE(f.floatText(value), expected);
}

// The unscaled integer is divided by 10^scale and trailing fraction zeros are dropped: 123450 at
// scale 2 is 1234.50, giving "1234.5"; -50 at scale 4 is -0.0050, giving "-0.005". A negative
// scale multiplies instead, so 12 at scale -2 gives 1200.
void TstPureText::decimalText_data()
{
    QTest::addColumn<qint64>("unscaled");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QByteArray>("expected");
    const QChar c(','), p('.');
    QTest::newRow("1234.5") << qint64(123450) << 2 << p << QByteArray("1234.5");
    QTest::newRow("whole") << qint64(100) << 2 << p << QByteArray("1");
    QTest::newRow("small negative") << qint64(-5) << 2 << p << QByteArray("-0.05");
    QTest::newRow("comma") << qint64(105) << 2 << c << QByteArray("1,05");
    QTest::newRow("zero") << qint64(0) << 4 << p << QByteArray("0");
    QTest::newRow("scale 0") << qint64(-123) << 0 << p << QByteArray("-123");
    QTest::newRow("all fraction") << qint64(1234) << 4 << p << QByteArray("0.1234");
    QTest::newRow("zeros around the fraction") << qint64(-50) << 4 << p << QByteArray("-0.005");
    QTest::newRow("negative scale") << qint64(12) << -2 << p << QByteArray("1200");
    // Eighteen digits are more than a double holds exactly, so this row checks that the digits
    // come out unrounded.
    QTest::newRow("18 digits exact") << qint64(123456789012345678) << 2 << p << QByteArray("1234567890123456.78");
    // -9223372036854775808 at scale 4 must print every digit, as -922337203685477.5808.
    QTest::newRow("int64 min") << std::numeric_limits<qint64>::min() << 4 << p << QByteArray("-922337203685477.5808");
}

void TstPureText::decimalText()
{
    QFETCH(qint64, unscaled);
    QFETCH(int, scale);
    QFETCH(QChar, separator);
    QFETCH(QByteArray, expected);
    SystemFormats& f = SystemFormats::instance();
    f.decimalSeparator = separator;
    QCOMPARE(f.decimalText(unscaled, scale), expected);
}

void TstPureText::dateAndTimeTexts()
{
    SystemFormats& f = SystemFormats::instance();
    f.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    f.longTimeFormat = QStringLiteral("HH:mm:ss");
    const QDate d(2024, 2, 1);
    QCOMPARE(f.dateText(d), QByteArray("01/02/2024"));
    QCOMPARE(f.timeText(QTime(7, 5, 9)), QByteArray("07:05:09"));
    // At exactly midnight the time part is left out; one second later it is printed.
    QCOMPARE(f.dateTimeText(QDateTime(d, QTime(0, 0))), QByteArray("01/02/2024"));
    QCOMPARE(f.dateTimeText(QDateTime(d, QTime(13, 5, 9))), QByteArray("01/02/2024 13:05:09"));
    QCOMPARE(f.dateTimeText(QDateTime(d, QTime(0, 0, 1))), QByteArray("01/02/2024 00:00:01"));
    QCOMPARE(f.parseTime("13:05:09"), QTime(13, 5, 9));
}

void TstPureText::parseDate_data()
{
    QTest::addColumn<QByteArray>("text");
    // An invalid QDate marks a row that must throw instead of returning a value.
    QTest::addColumn<QDate>("expected");   // invalid: must throw
    QTest::newRow("two-digit fields") << QByteArray("01/02/2024") << QDate(2024, 2, 1);
    QTest::newRow("one-digit fields") << QByteArray("1/2/2024") << QDate(2024, 2, 1);
    // One-digit fields and surrounding blanks are accepted, and 29/02 is valid because 2024 is a
    // leap year. An impossible day, ISO order and a two-digit year are rejected.
    QTest::newRow("blanks around") << QByteArray(" 29/02/2024 ") << QDate(2024, 2, 29);
    QTest::newRow("no such day") << QByteArray("31/02/2024") << QDate();
    QTest::newRow("empty") << QByteArray() << QDate();
    QTest::newRow("iso") << QByteArray("2024-02-01") << QDate();
    QTest::newRow("two-digit year") << QByteArray("01/02/24") << QDate();
}

void TstPureText::parseDate()
{
    QFETCH(QByteArray, text);
    QFETCH(QDate, expected);
    SystemFormats& f = SystemFormats::instance();
    f.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    if (expected.isValid()) {
        QCOMPARE(f.parseDate(text), expected);
        return;
    }
    try {
        f.parseDate(text);
        QFAIL("no exception");
    } catch (const EConvertError& e) {
        // The message quotes the input as it was given, including an empty one, which gives '' is
        // not a valid date.
        QCOMPARE(e.Message(), "'" + QString::fromLatin1(text) + "' is not a valid date");
    }
}

void TstPureText::parseTimeRejects()
{
    SystemFormats& f = SystemFormats::instance();
    f.longTimeFormat = QStringLiteral("HH:mm:ss");
    try {
        // Hour 25 is out of range, so the parse throws instead of wrapping to the next day.
        f.parseTime("25:00:00");
        QFAIL("no exception");
    } catch (const EConvertError& e) {
        QCOMPARE(e.Message(), QStringLiteral("'25:00:00' is not a valid time"));
    }
}

void TstPureText::parseFloat_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QChar>("separator");
    // NaN marks a row that must throw, since it can never compare equal to a parsed result.
    QTest::addColumn<double>("expected");   // NaN: must throw
    const QChar c(','), p('.');
    const double bad = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("comma") << QByteArray("1,5") << c << 1.5;
    QTest::newRow("point") << QByteArray("1.5") << p << 1.5;
    QTest::newRow("whole negative") << QByteArray("-2") << c << -2.0;
    QTest::newRow("blanks") << QByteArray(" 3,25 ") << c << 3.25;
    // An exponent is accepted, 1,5E-2 giving 0.015, and a bare separator without a whole part
    // reads as 0,5.
    QTest::newRow("exponent") << QByteArray("1,5E-2") << c << 0.015;
    QTest::newRow("no whole part") << QByteArray(",5") << c << 0.5;
    // The text floatText produces for 17-digit values must read back, within the 15 digits it
    // kept.
    QTest::newRow("own float text") << QByteArray("1,23456789012346E16") << c << 1.23456789012346e16;
    // Only the configured separator counts: a point under the comma setting fails, and so does the
    // reverse.
    QTest::newRow("point with comma sep") << QByteArray("1.5") << c << bad;
    QTest::newRow("comma with point sep") << QByteArray("1,5") << p << bad;
    QTest::newRow("empty") << QByteArray() << c << bad;
    QTest::newRow("letters") << QByteArray("abc") << c << bad;
    QTest::newRow("two separators") << QByteArray("1,2,3") << c << bad;
    QTest::newRow("inner blank") << QByteArray("1 000") << c << bad;
    QTest::newRow("bare exponent") << QByteArray("e5") << c << bad;
    QTest::newRow("open exponent") << QByteArray("1e") << c << bad;
    // nan, inf and an exponent beyond the double range are rejected instead of returning special
    // values.
    QTest::newRow("nan") << QByteArray("nan") << p << bad;
    QTest::newRow("inf") << QByteArray("inf") << p << bad;
    QTest::newRow("overflow") << QByteArray("1e999") << p << bad;
}

void TstPureText::parseFloat()
{
    QFETCH(QByteArray, text);
    QFETCH(QChar, separator);
    QFETCH(double, expected);
    SystemFormats& f = SystemFormats::instance();
    f.decimalSeparator = separator;
    // std::isnan is needed because NaN never compares equal, even to itself.
    if (!std::isnan(expected)) {
        QCOMPARE(f.parseFloat(text), expected);
        return;
    }
    try {
        f.parseFloat(text);
        QFAIL("no exception");
    } catch (const EConvertError& e) {
        QCOMPARE(e.Message(), "'" + QString::fromLatin1(text) + "' is not a valid floating point value");
    }
}

void TstPureText::localeFormats_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("dateFormat");
    QTest::addColumn<QString>("timeFormat");
    QTest::addColumn<QString>("separator");
    QTest::newRow("es_ES") << QStringList{"LANG=es_ES.UTF-8"}
                           << "d/M/yyyy" << "H:mm:ss" << ",";
    QTest::newRow("de_DE") << QStringList{"LANG=de_DE.UTF-8"}
                           << "dd.MM.yyyy" << "HH:mm:ss" << ",";
    QTest::newRow("en_US") << QStringList{"LANG=en_US.UTF-8"}
                           << "M/d/yyyy" << "h:mm:ss AP" << ".";
    QTest::newRow("C") << QStringList{"LANG=C.UTF-8"}
                       << "d MMM yyyy" << "HH:mm:ss" << ".";
    QTest::newRow("time and numbers apart")
        << QStringList{"LANG=C.UTF-8", "LC_TIME=de_DE.UTF-8", "LC_NUMERIC=es_ES.UTF-8"}
        << "dd.MM.yyyy" << "HH:mm:ss" << ",";
}

void TstPureText::localeFormats()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, dateFormat);
    QFETCH(QString, timeFormat);
    QFETCH(QString, separator);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Locale variables inherited from the runner are removed first, so only the row's entries
    // decide the child's locale; LC_ALL would otherwise override all of them.
    for (const char* name : {"LC_ALL", "LANG", "LANGUAGE", "LC_TIME", "LC_NUMERIC"})
        env.remove(QString::fromLatin1(name));
    for (const QString& entry : environment)
        env.insert(entry.section('=', 0, 0), entry.section('=', 1));
    env.insert(QString::fromLatin1(kShowFormats), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    // Starts this same executable; because kShowFormats is set, main prints the formats and
    // returns without running any test.
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(30000));
    // The output lines are, in order, date format, time format and separator; value() yields an
    // empty string for a missing line, which then fails the comparison.
    const QStringList shown = QString::fromUtf8(child.readAllStandardOutput()).split('\n');
    QCOMPARE(shown.value(0), dateFormat);
    QCOMPARE(shown.value(1), timeFormat);
    QCOMPARE(shown.value(2), separator);

    // Dates and times read back from their texts are the same.
    SystemFormats& f = SystemFormats::instance();
    // The formats the child printed are loaded into this process so the round trips below use that
    // locale.
    f.shortDateFormat = dateFormat;
    f.longTimeFormat = timeFormat;
    f.decimalSeparator = separator.at(0);
    // Each date must survive text and back under the locale's format, including the leap day and
    // years on both sides of 2000.
    for (const QDate& d : {QDate(1950, 3, 4), QDate(2049, 12, 31), QDate(2024, 2, 29), QDate(2071, 1, 1)})
        QCOMPARE(f.parseDate(f.dateText(d)), d);
    // The en_US row runs this with a 12-hour format that uses AP, so 13:45:59 has to come back
    // from its PM text.
    for (const QTime& t : {QTime(0, 0, 0), QTime(9, 5, 7), QTime(13, 45, 59), QTime(23, 59, 59)})
        QCOMPARE(f.parseTime(f.timeText(t)), t);
    // -1234.0625 is exact in binary, since 0.0625 is 1/16, so an exact comparison after the round
    // trip is fair.
    QCOMPARE(f.parseFloat(f.floatText(-1234.0625)), -1234.0625);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The child started by localeFormats takes this branch and prints the formats, one per line,
    // exactly as localeFormats reads them back.
    if (qEnvironmentVariableIsSet(kShowFormats)) {
        const SystemFormats& f = SystemFormats::instance();
        QTextStream(stdout) << f.shortDateFormat << '\n' << f.longTimeFormat << '\n'
                            << f.decimalSeparator << '\n';
        return 0;
    }
    TstPureText test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_puretext.moc"
