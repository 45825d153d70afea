/*
 * Tests the helpers that build statements: typeDeclaration turns a column's type, scale, length
 * and subtype into declaration text, or an empty array when it cannot; packKeys lays key records
 * into length-prefixed chunks, checked by decoding them back with unpack; batchBlock wraps a query
 * in an EXECUTE BLOCK, and keyVariables names its key parameters.
 */
#include <QtTest>

#include "app/setstatements.h"

namespace {

// Sets only the fields the declaration depends on; every other field keeps its default.
fb::Column column(fb::Column::Type type, int scale = 0, int length = 0, int subType = 0)
{
    fb::Column c;
    c.type = type;
    c.scale = scale;
    c.length = length;
    c.subType = subType;
    return c;
}

// The records of packed keys, read back as the block reads them.
std::vector<std::vector<QByteArray>> unpack(const QByteArray& packed, int fields, QList<int>& chunks)
{
    std::vector<std::vector<QByteArray>> keys;
    // Each chunk is a 5-character decimal length followed by that many bytes of records.
    for (qsizetype b = 0; b < packed.size();) {
        const int length = packed.mid(b, 5).toInt();
        // Chunk sizes are kept so the test can check that none passes kKeyChunk.
        chunks << length;
        const QByteArray chunk = packed.mid(b + 5, length);
        b += 5 + length;
        // A chunk holds whole records only, so it is read until its bytes run out, with `fields`
        // fields per record.
        for (qsizetype p = 0; p < chunk.size();) {
            std::vector<QByteArray>& key = keys.emplace_back();
            for (int f = 0; f < fields; ++f) {
                // Two-byte big-endian field length: a 300-byte field is prefixed 1, 44 (1*256+44).
                const int n = quint8(chunk.at(p)) * 256 + quint8(chunk.at(p + 1));
                key.push_back(chunk.mid(p + 2, n));
                p += 2 + n;
            }
        }
    }
    return keys;
}

} // namespace

class TstSetStatements : public QObject {
    Q_OBJECT
private slots:
    void typeDeclarations_data()
    {
        using C = fb::Column;
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("subType");
        QTest::addColumn<int>("bytesPerCharacter");   // 0: no character set
        QTest::addColumn<QByteArray>("declaration");
        QTest::newRow("smallint") << int(C::Short) << 0 << 2 << 0 << 0 << QByteArray("SMALLINT");
        // A negative scale with subtype 1 gives NUMERIC; precision follows storage size: 2 bytes
        // give 4, 4 give 9, 8 give 18.
        QTest::newRow("numeric(4,2)") << int(C::Short) << -2 << 2 << 1 << 0 << QByteArray("NUMERIC(4,2)");
        QTest::newRow("integer") << int(C::Long) << 0 << 4 << 0 << 0 << QByteArray("INTEGER");
        QTest::newRow("numeric(9,2)") << int(C::Long) << -2 << 4 << 1 << 0 << QByteArray("NUMERIC(9,2)");
        QTest::newRow("bigint") << int(C::Int64) << 0 << 8 << 0 << 0 << QByteArray("BIGINT");
        QTest::newRow("numeric(18,4)") << int(C::Int64) << -4 << 8 << 1 << 0 << QByteArray("NUMERIC(18,4)");
        QTest::newRow("float") << int(C::Float) << 0 << 4 << 0 << 0 << QByteArray("FLOAT");
        QTest::newRow("double") << int(C::Double) << 0 << 8 << 0 << 0 << QByteArray("DOUBLE PRECISION");
        QTest::newRow("date") << int(C::Date) << 0 << 4 << 0 << 0 << QByteArray("DATE");
        QTest::newRow("time") << int(C::Time) << 0 << 4 << 0 << 0 << QByteArray("TIME");
        QTest::newRow("timestamp") << int(C::Timestamp) << 0 << 8 << 0 << 0 << QByteArray("TIMESTAMP");
        QTest::newRow("boolean") << int(C::Boolean) << 0 << 1 << 0 << 0 << QByteArray("BOOLEAN");
        // Length is in bytes: 12 bytes at 4 bytes per character declare CHAR(3).
        QTest::newRow("char utf8") << int(C::Text) << 0 << 12 << 0 << 4 << QByteArray("CHAR(3) CHARACTER SET CS");
        QTest::newRow("varchar single byte") << int(C::Varying) << 0 << 10 << 0 << 1
                                             << QByteArray("VARCHAR(10) CHARACTER SET CS");
        // Text needs a character set; without one the result is empty.
        QTest::newRow("text without its set") << int(C::Varying) << 0 << 10 << 0 << 0 << QByteArray();
        // 10 bytes are not a whole number of 4-byte characters, so no declaration.
        QTest::newRow("length not whole characters") << int(C::Text) << 0 << 10 << 0 << 4 << QByteArray();
        QTest::newRow("text blob") << int(C::Blob) << 0 << 8 << 1 << 1 << QByteArray("BLOB SUB_TYPE 1 CHARACTER SET CS");
        QTest::newRow("binary blob") << int(C::Blob) << 0 << 8 << 0 << 0 << QByteArray("BLOB SUB_TYPE 0");
        QTest::newRow("unknown") << int(C::Other) << 0 << 8 << 0 << 0 << QByteArray();
    }

    void typeDeclarations()
    {
        QFETCH(int, type);
        QFETCH(int, scale);
        QFETCH(int, length);
        QFETCH(int, subType);
        QFETCH(int, bytesPerCharacter);
        QFETCH(QByteArray, declaration);
        // A bytesPerCharacter of 0 passes no set at all.
        const CharSet cs{"CS", bytesPerCharacter};
        QCOMPARE(typeDeclaration(column(fb::Column::Type(type), scale, length, subType), bytesPerCharacter ? &cs : nullptr),
                 declaration);
    }

    // Keys come back whole and in order, whatever their bytes, and no
    // record is split between chunks.
    void packedKeysReadBack()
    {
        std::vector<std::vector<QByteArray>> keys;
        keys.push_back({QByteArray(), QByteArray("0")});
        keys.push_back({QByteArray("A'B,\"C"), QByteArray("\xf1\x00\r\n", 4)});
        for (int i = 0; i < 5000; ++i) keys.push_back({"P" + QByteArray::number(i), QByteArray(i % 37, 'x')});
        // Two 2-byte length prefixes plus kKeyChunk-4 bytes fill exactly one chunk.
        keys.push_back({QByteArray(kKeyChunk - 4, 'L'), QByteArray()});   // a record filling a whole chunk
        keys.push_back({QByteArray(300, 'M'), QByteArray(256, 'N')});   // lengths past one byte
        const std::optional<QByteArray> packed = packKeys(keys);
        QVERIFY(packed);
        QList<int> chunks;
        QCOMPARE(unpack(*packed, 2, chunks), keys);
        // 5000 records cannot fit in three chunks.
        QVERIFY(chunks.size() > 3);
        for (int c : chunks) QVERIFY(c > 0 && c <= kKeyChunk);
        // The record that fills a chunk must sit alone, so the chunk before the last is exactly
        // kKeyChunk bytes.
        QCOMPARE(chunks.at(chunks.size() - 2), kKeyChunk);

        // No keys give an empty array, not a failure.
        QCOMPARE(packKeys({}), std::optional<QByteArray>(QByteArray()));
        // kKeyChunk-3 bytes plus 4 bytes of prefixes is one byte more than a chunk, so packing
        // fails.
        QVERIFY(!packKeys({{QByteArray(kKeyChunk - 3, 'L'), QByteArray()}}));   // longer than a chunk
    }

    void blockText()
    {
        // With 2 values returned, the first two selected columns become V1 and V2; the third,
        // DATE, only goes into a local X3.
        const QByteArray block = batchBlock("SELECT A, B, C FROM T WHERE X = :K1 AND Y = :K2", {KeyKind::Id, KeyKind::Text},
                                            {"INTEGER", "CHAR(3) CHARACTER SET NONE", "DATE"}, 2);
        QVERIFY(block.startsWith("EXECUTE BLOCK (KEYS BLOB SUB_TYPE TEXT CHARACTER SET NONE = ?)\n"
                                 "RETURNS (POS INTEGER, V1 INTEGER, V2 CHAR(3) CHARACTER SET NONE)\n"));
        QVERIFY(block.contains("DECLARE X3 DATE;\n"));
        // An Id key is declared BIGINT and a Text key VARCHAR(32000) in set NONE.
        QVERIFY(block.contains("DECLARE K1 BIGINT;\n"));
        QVERIFY(block.contains("DECLARE K2 VARCHAR(32000) CHARACTER SET NONE;\n"));
        QVERIFY(block.contains("FOR SELECT A, B, C FROM T WHERE X = :K1 AND Y = :K2\n      INTO :V1, :V2, :X3 DO\n"));
        // keyVariables(n) names the parameters :K1 to :Kn.
        QCOMPARE(keyVariables(3), QList<QByteArray>({":K1", ":K2", ":K3"}));
    }
};

QTEST_APPLESS_MAIN(TstSetStatements)
#include "tst_setstatements.moc"
