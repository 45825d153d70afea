/*
 * Tests readServerList row by row: each row of read_data gives the raw bytes of a file and the
 * entries expected back, and read writes those bytes to a file and compares. notOpened checks that
 * a path that cannot be read as a file yields no entries. The rows fix the reading rules: an entry
 * counts only once a line break ends it, a CR takes the byte after it as part of the break, and an
 * entry is cut at a NUL or after 255 characters. Encoding rows cover byte-order marks, unmarked
 * UTF-8 and single-byte text.
 */
#include <QtTest>
#include <QTemporaryDir>

#include "access/serverlist.h"

using Entries = QStringList;

class TstServerList : public QObject {
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void notOpened();

private:
    // One temporary directory for all rows; read truncates the same file each time, so no row sees
    // another's bytes.
    QTemporaryDir dir_;
};

void TstServerList::read_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Entries>("expected");

    const QByteArray line255(255, 'x');
    const QByteArray line300 = QByteArray(255, 'y') + QByteArray(45, 'z');
    const QString compania = QString::fromUtf8("compañía");

    QTest::newRow("CR LF") << QByteArray("srv1\r\n10.0.0.2:3050\r\n") << Entries{"srv1", "10.0.0.2:3050"};
    QTest::newRow("LF") << QByteArray("srv1\nsrv2\n") << Entries{"srv1", "srv2"};
    // The byte after each CR is eaten whatever it is, so "d" and "g" are lost.
    QTest::newRow("CR alone drops next byte") << QByteArray("abc\rdef\rghi\r") << Entries{"abc", "ef", "hi"};
    QTest::newRow("empty line CR LF") << QByteArray("a\r\n\r\nb\r\n") << Entries{"a", "", "b"};
    QTest::newRow("empty line LF") << QByteArray("a\n\nb\n") << Entries{"a", "", "b"};
    // LF ends "a"; then "\rx" is one break that eats the "x", which leaves an empty entry before
    // "b".
    QTest::newRow("LF CR") << QByteArray("a\n\rxb\n") << Entries{"a", "", "b"};
    // The second CR is eaten by the first, so only one break.
    QTest::newRow("CR CR is one break") << QByteArray("a\r\rb\n") << Entries{"a", "b"};
    QTest::newRow("leading break") << QByteArray("\r\nsrv\r\n") << Entries{"", "srv"};
    // Text after the last break is never returned.
    QTest::newRow("last line without break") << QByteArray("a\r\nb") << Entries{"a"};
    QTest::newRow("one line without break") << QByteArray("srv") << Entries{};
    QTest::newRow("trailing CR") << QByteArray("a\r\nb\r") << Entries{"a", "b"};
    QTest::newRow("empty file") << QByteArray() << Entries{};
    QTest::newRow("blanks kept") << QByteArray("  srv 1 \r\n\t\r\n") << Entries{"  srv 1 ", "\t"};
    QTest::newRow("duplicates") << QByteArray("s\r\ns\r\n") << Entries{"s", "s"};
    // After a NUL the rest of that line up to its break is skipped.
    QTest::newRow("NUL cuts the entry") << QByteArray("ab\0cd\r\nef\r\n", 11) << Entries{"ab", "ef"};
    QTest::newRow("NUL first") << QByteArray("\0x\n", 3) << Entries{""};
    // Decoded as the registry file is.
    QTest::newRow("code page 1252") << QByteArray("c\xF3mputo\r\n\x80 Ri\xF1\n")
                                    << Entries{QString::fromUtf8("cómputo"), QString::fromUtf8("€ Riñ")};
    QTest::newRow("UTF-8") << QByteArray("/srv/compa\xC3\xB1\xC3\xAD" "a\r\n") << Entries{"/srv/" + compania};
    QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF\xC3\xB1\r\nb\r\n")
                                           << Entries{QString::fromUtf8("ñ"), "b"};
    QTest::newRow("UTF-16LE byte-order mark")
        << QByteArray("\xFF\xFE\xF1\x00\r\x00\n\x00\x22\x04\r\x00\n\x00", 14)
        << Entries{QString::fromUtf8("ñ"), QString(QChar(0x0422))};
    QTest::newRow("255 characters") << line255 + "\r\nnext\r\n" << Entries{QString(line255), "next"};
    // Of 300 bytes only the first 255 "y" stay; the 45 "z" are skipped up to the break.
    QTest::newRow("longer line keeps 255") << line300 + "\nnext\n" << Entries{QString(255, 'y'), "next"};
    // The limit counts characters, not bytes: 300 two-byte letters (600 bytes) give 255 letters.
    QTest::newRow("255 letters of two bytes")
        << QString(300, QChar(0xF1)).toUtf8() + "\n" << Entries{QString(255, QChar(0xF1))};
}

void TstServerList::read()
{
    QFETCH(QByteArray, content);
    QFETCH(Entries, expected);
    const QString path = dir_.filePath("SERVIDORES.cfg");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    QCOMPARE(readServerList(path), expected);
}

void TstServerList::notOpened()
{
    QCOMPARE(readServerList(dir_.filePath("missing.cfg")), Entries{});
    // A directory cannot be read as a file, so it also yields an empty list.
    QCOMPARE(readServerList(dir_.path()), Entries{});
}

QTEST_GUILESS_MAIN(TstServerList)
#include "tst_serverlist.moc"
