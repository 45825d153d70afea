#include <QtTest>
#include <QTemporaryDir>

#include "access/serverlist.h"

using Entries = QList<QByteArray>;

class TstServerList : public QObject {
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void notOpened();

private:
    QTemporaryDir dir_;
};

void TstServerList::read_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Entries>("expected");

    const QByteArray line255(255, 'x');
    const QByteArray line300 = QByteArray(255, 'y') + QByteArray(45, 'z');

    QTest::newRow("CR LF") << QByteArray("srv1\r\n10.0.0.2:3050\r\n") << Entries{"srv1", "10.0.0.2:3050"};
    QTest::newRow("LF") << QByteArray("srv1\nsrv2\n") << Entries{"srv1", "srv2"};
    QTest::newRow("CR alone drops next byte") << QByteArray("abc\rdef\rghi\r") << Entries{"abc", "ef", "hi"};
    QTest::newRow("empty line CR LF") << QByteArray("a\r\n\r\nb\r\n") << Entries{"a", "", "b"};
    QTest::newRow("empty line LF") << QByteArray("a\n\nb\n") << Entries{"a", "", "b"};
    QTest::newRow("LF CR") << QByteArray("a\n\rxb\n") << Entries{"a", "", "b"};
    QTest::newRow("CR CR is one break") << QByteArray("a\r\rb\n") << Entries{"a", "b"};
    QTest::newRow("leading break") << QByteArray("\r\nsrv\r\n") << Entries{"", "srv"};
    QTest::newRow("last line without break") << QByteArray("a\r\nb") << Entries{"a"};
    QTest::newRow("one line without break") << QByteArray("srv") << Entries{};
    QTest::newRow("trailing CR") << QByteArray("a\r\nb\r") << Entries{"a", "b"};
    QTest::newRow("empty file") << QByteArray() << Entries{};
    QTest::newRow("blanks kept") << QByteArray("  srv 1 \r\n\t\r\n") << Entries{"  srv 1 ", "\t"};
    QTest::newRow("duplicates") << QByteArray("s\r\ns\r\n") << Entries{"s", "s"};
    QTest::newRow("NUL cuts the entry") << QByteArray("ab\0cd\r\nef\r\n", 11) << Entries{"ab", "ef"};
    QTest::newRow("NUL first") << QByteArray("\0x\n", 3) << Entries{""};
    QTest::newRow("high bytes") << QByteArray("c\xF3mputo\n") << Entries{"c\xF3mputo"};
    QTest::newRow("255 bytes") << line255 + "\r\nnext\r\n" << Entries{line255, "next"};
    QTest::newRow("longer line keeps 255") << line300 + "\nnext\n" << Entries{QByteArray(255, 'y'), "next"};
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
    QCOMPARE(readServerList(dir_.path()), Entries{});
}

QTEST_GUILESS_MAIN(TstServerList)
#include "tst_serverlist.moc"
