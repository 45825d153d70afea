// Rounding of currency amounts to multiples of fifty, and the overflow of
// the doubled value near the end of the currency range.
#include "testmain.h"

#include "app/principalkvarel.h"
#include "platform/exceptions.h"

#include <memory>

namespace {

// "1224.99" -> ten-thousandths, exactly.
qint64 unitsOf(const QByteArray& text)
{
    // The sign is stripped before splitting so the fraction adds to the magnitude; with the sign
    // kept, "-1.5" would parse as -10000 + 5000 instead of -15000.
    const bool negative = text.startsWith('-');
    const QByteArray digits = negative ? text.mid(1) : text;
    const int point = digits.indexOf('.');
    const QByteArray whole = point < 0 ? digits : digits.left(point);
    const QByteArray fraction = point < 0 ? QByteArray() : digits.mid(point + 1);
    // The fraction is right-padded to four digits before parsing, so "1.19" becomes 1 * 10000 +
    // 1900 = 11900 and "2.5" becomes 25000; a text without a point gets "0000" and only its whole
    // part counts.
    qint64 units = whole.toLongLong() * 10000 + (fraction + QByteArray(4 - fraction.size(), '0')).toLongLong();
    return negative ? -units : units;
}

} // namespace

// Every row calls redondeo_a_cincuenta on one main window, built once for the whole test case.
class TestRedondeo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { window_ = std::make_unique<Tfprincipalkvarel>(); }
    void cleanupTestCase() { window_.reset(); }

    // Amounts are decimal texts turned into ten-thousandths by unitsOf, so rows can hold values a
    // double cannot carry exactly. The halfway rows expect the multiple of fifty that is also a
    // multiple of one hundred: 1225 goes to 1200, 1275 to 1300, -25 to 0 and -75 to -100.
    void redondeo_data()
    {
        QTest::addColumn<QByteArray>("valor");
        QTest::addColumn<QByteArray>("factor");
        QTest::addColumn<QByteArray>("resultado");   // "overflow": EInvalidOp

        // Rows with factor 0 expect the amount rounded unscaled: 1224.99 lies nearer 1200 than
        // 1250.
        QTest::newRow("1224.99") << QByteArray("1224.99") << QByteArray("0") << QByteArray("1200");
        QTest::newRow("1225 half to 1200") << QByteArray("1225") << QByteArray("0") << QByteArray("1200");
        QTest::newRow("1234") << QByteArray("1234") << QByteArray("0") << QByteArray("1250");
        QTest::newRow("1260") << QByteArray("1260") << QByteArray("0") << QByteArray("1250");
        QTest::newRow("1275 half to 1300") << QByteArray("1275") << QByteArray("0") << QByteArray("1300");
        QTest::newRow("-25 half to 0") << QByteArray("-25") << QByteArray("0") << QByteArray("0");
        QTest::newRow("-75 half to -100") << QByteArray("-75") << QByteArray("0") << QByteArray("-100");
        // A non-zero factor multiplies first: 100 x 1.19 = 119, nearest fifty 100; 10 x 2.5 = 25
        // is halfway and goes to 0; 30 x 2.5 = 75 goes to 100.
        QTest::newRow("100 x 1.19") << QByteArray("100") << QByteArray("1.19") << QByteArray("100");
        QTest::newRow("10 x 2.5 half to 0") << QByteArray("10") << QByteArray("2.5") << QByteArray("0");
        QTest::newRow("30 x 2.5 half to 100") << QByteArray("30") << QByteArray("2.5") << QByteArray("100");
        QTest::newRow("0 x 5") << QByteArray("0") << QByteArray("5") << QByteArray("0");

        // Large halfway amounts: the doubled amount is exact, not rounded on
        // its way through floating point.
        const auto row = [](const char* v, const char* f, const char* r) {
            QTest::newRow(qPrintable(QStringLiteral("%1 x %2").arg(v, f))) << QByteArray(v) << QByteArray(f) << QByteArray(r);
        };
        // 57777777772125 lies halfway between ...100 and ...150 and must go to ...100; the rows
        // one ten-thousandth above and below show the tie applies only at exactly half.
        row("57777777772125", "0", "57777777772100");
        row("-57777777772125", "0", "-57777777772100");
        row("57777777772125.0001", "0", "57777777772150");
        row("57777777772124.9999", "0", "57777777772100");
        // 139999999999975 and 140000000000025 are both halfway and both resolve to
        // 140000000000000, the multiple of one hundred.
        row("139999999999975", "0", "140000000000000");
        row("140000000000025", "0", "140000000000000");
        row("99999999999975", "0", "100000000000000");
        // 28888888886062.5 x 2 and 23111111108850 x 2.5 both equal 57777777772125, so the scaled
        // path must reach the same tie as the unscaled row.
        row("28888888886062.5", "2", "57777777772100");
        row("23111111108850", "2.5", "57777777772100");

        // The doubled result must fit a currency amount.
        QTest::newRow("largest result") << QByteArray("461168601842700") << QByteArray("0")
                                        << QByteArray("461168601842700");
        // Going down keeps the result at 461168601842700, whose double 922337203685400 still lies
        // below the largest amount, 922337203685477.5807.
        QTest::newRow("half below the edge goes down") << QByteArray("461168601842725") << QByteArray("0")
                                                       << QByteArray("461168601842700");
        // Anything past the half rounds up to 461168601842750, whose double 922337203685500
        // exceeds the largest amount.
        QTest::newRow("first result too large") << QByteArray("461168601842726") << QByteArray("0")
                                                << QByteArray("overflow");
        QTest::newRow("result 461168601842750") << QByteArray("461168601842750") << QByteArray("0")
                                                << QByteArray("overflow");
        QTest::newRow("largest negative result") << QByteArray("-461168601842700") << QByteArray("0")
                                                 << QByteArray("-461168601842700");
        QTest::newRow("result -461168601842750") << QByteArray("-461168601842750") << QByteArray("0")
                                                 << QByteArray("overflow");
        // The largest amount is the greatest qint64 counted in ten-thousandths; its row expects
        // EInvalidOp.
        QTest::newRow("largest amount") << QByteArray("922337203685477.5807") << QByteArray("0")
                                        << QByteArray("overflow");
        // 100000000000000 x 5 = 500000000000000 still fits, but its double does not.
        QTest::newRow("product too large") << QByteArray("100000000000000") << QByteArray("5")
                                           << QByteArray("overflow");
    }

    void redondeo()
    {
        QFETCH(QByteArray, valor);
        QFETCH(QByteArray, factor);
        QFETCH(QByteArray, resultado);
        const Currency v = Currency::fromUnits(unitsOf(valor));
        const Currency f = Currency::fromUnits(unitsOf(factor));
        // An overflow row passes only if EInvalidOp is thrown with exactly this message; a
        // returned result fails with its units shown, and any other exception type leaves the slot
        // and fails it.
        if (resultado == "overflow") {
            try {
                const Currency r = window_->redondeo_a_cincuenta(v, f);
                QFAIL(qPrintable(QStringLiteral("no failure, result units %1").arg(r.units)));
            } catch (const EInvalidOp& e) {
                QCOMPARE(e.Message(), QStringLiteral("Invalid floating point operation"));
            }
            return;
        }
        // Raw units are compared, so a result one ten-thousandth off fails.
        QCOMPARE(window_->redondeo_a_cincuenta(v, f).units, unitsOf(resultado));
    }

private:
    std::unique_ptr<Tfprincipalkvarel> window_;
};

TESSOMAR_TEST_MAIN(TestRedondeo)
#include "tst_redondeo.moc"
