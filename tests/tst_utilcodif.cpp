/*
 * Unit tests pin down the scrambler's observable rules. Encoding and decoding undo each other in
 * either order and keep the length. Each output byte is shifted by the text length, its 1-based
 * position and the low byte of a cycling key element. The tests are independent, and roundTrip is
 * data-driven from the rows added in roundTrip_data.
 */
#include <QtTest>
#include "scrambler/utilcodif.h"

namespace {
// Builds 256 bytes holding every value from 0 to 255 in ascending order.
QByteArray allBytes()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(static_cast<char>(i));
    return b;
}
}

class TstUtilcodif : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void elementCycle();
    void zeroTextFormula();
    void periodThree();
    void appendingShiftsEarlierBytes();
    void elementZeroAndHighBitsHaveNoEffect();
};

void TstUtilcodif::roundTrip_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("a");
    QTest::newRow("bytes 0 and 255") << QByteArray("\x00\xff\x00\xff", 4);
    QTest::newRow("zero inside") << QByteArray("ab\0cd", 5);
    QTest::newRow("repeated byte") << QByteArray(40, 'z');
    QTest::newRow("repeated 255") << QByteArray(9, '\xff');
    QTest::newRow("all byte values") << allBytes();
    // At 516 bytes, the length and position sums wrap past 255 many times.
    QTest::newRow("longer than 255") << allBytes() + allBytes() + QByteArray("tail");
    QTest::newRow("password") << QByteArray("Clave.Secreta#2016");
}

void TstUtilcodif::roundTrip()
{
    QFETCH(QByteArray, text);
    const QByteArray scrambled = Codificar(text);
    QCOMPARE(scrambled.size(), text.size());
    QCOMPARE(Decodificar(scrambled), text);
    // The other order as well.
    const QByteArray unscrambled = Decodificar(text);
    QCOMPARE(unscrambled.size(), text.size());
    QCOMPARE(Codificar(unscrambled), text);
    // And with a key of another length.
    const qint32 k[6] = {1, -7, 300, 13, 0x7fffffff, static_cast<qint32>(0x80000000)};
    QCOMPARE(DecodificarConClave(CodificarConClave(text, k, 5), k, 5), text);
    QCOMPARE(CodificarConClave(DecodificarConClave(text, k, 5), k, 5), text);
}

void TstUtilcodif::elementCycle()
{
    const qint32 k[4] = {100, 101, 102, 103};
    // Element p is k[((p - 1) % n) + 1], so k[0] is skipped; p = 4 wraps back to k[1] = 101.
    const qint32 expected[] = {101, 102, 103, 101, 102, 103, 101};
    for (int p = 1; p <= 7; ++p)
        QCOMPARE(ElementoClave(p, k, 3), expected[p - 1]);
    const qint32 k2[2] = {5, 9};
    // With length 1, every position picks k[1].
    QCOMPARE(ElementoClave(1, k2, 1), 9);
    QCOMPARE(ElementoClave(4, k2, 1), 9);
}

void TstUtilcodif::zeroTextFormula()
{
    const qint32 k[4] = {77, 0x1F0, -3, 1000};
    for (int L : {1, 5, 255, 300}) {
        const QByteArray s = CodificarConClave(QByteArray(L, '\0'), k, 3);
        QCOMPARE(s.size(), L);
        for (int p = 1; p <= L; ++p) {
            const int low = ElementoClave(p, k, 3) & 0xff;
            // For example, L = 5 and p = 1 with k[1] = 0x1F0 give a low byte of 240 and an output
            // of 5 + 1 + 240 = 246.
            QCOMPARE(static_cast<quint8>(s.at(p - 1)), static_cast<quint8>((L + p + low) % 256));
        }
    }
}

void TstUtilcodif::periodThree()
{
    const QByteArray clear("qqqqqqqqq");
    const QByteArray s = Codificar(clear);
    for (int p = 1; p + 3 <= clear.size(); ++p)
        QCOMPARE(static_cast<quint8>(s.at(p + 2) - s.at(p - 1)), quint8(3));
}

void TstUtilcodif::appendingShiftsEarlierBytes()
{
    const QByteArray a = Codificar("abcdef");
    const QByteArray b = Codificar("abcdefg");
    for (int i = 0; i < a.size(); ++i)
        QCOMPARE(static_cast<quint8>(b.at(i) - a.at(i)), quint8(1));
}

void TstUtilcodif::elementZeroAndHighBitsHaveNoEffect()
{
    const QByteArray text = allBytes() + QByteArray("\0x\0", 3);
    const qint32 base[4] = {0, 0x11, 0xA2, 0x3C};
    // Each entry differs from base only in k[0] or above the low byte, so the output must not
    // change.
    const qint32 variant[4] = {-123456, 0x11 + 0x100, 0xA2 - 0x7000, 0x3C + 0x12340000};
    const QByteArray expected = CodificarConClave(text, base, 3);
    QCOMPARE(CodificarConClave(text, variant, 3), expected);
    QCOMPARE(DecodificarConClave(expected, variant, 3), text);
    // A different low byte does change the result.
    const qint32 other[4] = {0, 0x12, 0xA2, 0x3C};
    QVERIFY(CodificarConClave(text, other, 3) != expected);
}

QTEST_GUILESS_MAIN(TstUtilcodif)
#include "tst_utilcodif.moc"
