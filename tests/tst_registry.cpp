/*
 * Tests Registry, which answers key and string-value lookups from an exported registry text file.
 * Each lookup row writes one file in one of four encodings into a temporary directory, opens a key
 * read-only and reads one value, expecting a string or an ERegistryException message; rows whose
 * key does not open stop after that check. The rows cover both export headers, letter case,
 * escapes, hex(2) data with continuation lines, comments, unsupported value types and keys matched
 * against another hive, a subkey or a longer name. Two more slots cover a missing file and a file
 * path taken from an environment variable.
 */
#include <QtTest>
#include <QTemporaryDir>

#include "platform/exceptions.h"
#include "platform/registry.h"

namespace {

// How encode turns a row's text into the bytes written to the file.
enum Encoding { Utf16, Utf8Bom, Utf8, Latin1 };

// Utf16 writes a little-endian byte order mark and then each QChar as low byte, high byte; Utf8Bom
// prefixes the UTF-8 mark; Latin1 uses QString::toLatin1, so the row texts for it must keep to
// Latin-1 characters.
QByteArray encode(const QString& text, Encoding encoding)
{
    switch (encoding) {
    case Utf16: {
        QByteArray out("\xFF\xFE");
        for (QChar c : text) {
            out.append(static_cast<char>(c.unicode() & 0xff));
            out.append(static_cast<char>(c.unicode() >> 8));
        }
        return out;
    }
    case Utf8Bom:
        return "\xEF\xBB\xBF" + text.toUtf8();
    case Utf8:
        return text.toUtf8();
    case Latin1:
        return text.toLatin1();
    }
    // Reached by no listed enumerator; it gives the function a return on every path.
    return {};
}

// Header of a version 5 export; the "no header" row shows a file without one or the REGEDIT4 line
// does not open.
const char kV5[] = "Windows Registry Editor Version 5.00\r\n\r\n";
const char kV4[] = "REGEDIT4\r\n\r\n";
// The key passed to OpenKeyReadOnly has no hive and starts with a backslash; it matches
// HKEY_LOCAL_MACHINE sections but not the HKEY_CURRENT_USER one in the "other hive" row.
const char kKey2016[] = "\\Software\\Orvyn\\NorvaleERP2016";

} // namespace

// Lets a QTest column hold Encoding.
Q_DECLARE_METATYPE(Encoding)

class TstRegistry : public QObject {
    Q_OBJECT
private slots:
    void lookup_data();
    void lookup();
    void missingFile();
    void fileFromEnvironment();

private:
    // One temporary directory for the object's lifetime; every lookup row rewrites the same
    // hive.reg in it.
    QTemporaryDir dir_;
};

void TstRegistry::lookup_data()
{
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // An empty error with an empty expected covers the rows where a missing or empty value reads
    // as an empty string without an exception.
    QTest::addColumn<QString>("error");   // non-empty: ReadString throws this

    // The section writes SOFTWARE in capitals while kKey2016 writes Software, so every row that
    // opens also tests case-insensitive key matching.
    const QString section = QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvyn\\NorvaleERP2016]\r\n");

    // In the .reg text a backslash and a double quote are escaped with a backslash; the C++
    // literal doubles each of those again.
    QTest::newRow("utf16 string with escapes")
        << Utf16 << kV5 + section + "\"Directorio\"=\"C:\\\\Tessomar\\\\Datos \\\"x\\\"\"\r\n"
        << kKey2016 << true << "Directorio" << "C:\\Tessomar\\Datos \"x\"" << "";
    QTest::newRow("names without letter case")
        << Utf16 << kV5 + QString("[hkey_local_machine\\software\\ORVYN\\norvaleerp2016]\r\n\"DIRECTORIO\"=\"/srv\"\r\n")
        << kKey2016 << true << "directorio" << "/srv" << "";
    QTest::newRow("utf8 with BOM")
        << Utf8Bom << kV5 + section + QString::fromUtf8("\"Directorio\"=\"/datos/compañía\"\n")
        << kKey2016 << true << "Directorio" << QString::fromUtf8("/datos/compañía") << "";
    QTest::newRow("utf8 without BOM")
        << Utf8 << kV5 + section + QString::fromUtf8("\"Directorio\"=\"/srv/compañía\"\r\n")
        << kKey2016 << true << "Directorio" << QString::fromUtf8("/srv/compañía") << "";
    // A REGEDIT4 file is read as a single-byte code page; the expected text shows how these high
    // bytes come out.
    QTest::newRow("code page 1252 regedit4")
        << Latin1 << kV4 + section + QString::fromLatin1("\"Directorio\"=\"/srv/\x80 \x93x\x94 \x8D\"\r\n")
        << kKey2016 << true << "Directorio" << QString::fromUtf8("/srv/€ “x” \u008D") << "";
    QTest::newRow("latin1 regedit4")
        << Latin1 << kV4 + section + QString::fromUtf8("\"Directorio\"=\"D:\\\\Año\"\r\n")
        << kKey2016 << true << "Directorio" << QString::fromUtf8("D:\\Año") << "";
    // In a version 5 file hex(2) data is UTF-16LE bytes, a trailing backslash continues the list
    // on the next line, the terminating 00,00 is dropped and %A% is returned unexpanded.
    QTest::newRow("expandable utf16 continued")
        << Utf16 << kV5 + section + "\"Directorio\"=hex(2):25,00,41,00,25,00,\\\r\n  5c,00,78,00,00,00\r\n"
        << kKey2016 << true << "Directorio" << "%A%\\x" << "";
    // Reading stops at the first NUL code unit, so the B after it is lost.
    QTest::newRow("expandable cut at NUL")
        << Utf16 << kV5 + section + "\"Directorio\"=hex(2):41,00,00,00,42,00,00,00\r\n"
        << kKey2016 << true << "Directorio" << "A" << "";
    // In a REGEDIT4 file hex(2) bytes are single-byte characters, ended by the 00.
    QTest::newRow("expandable bytes in regedit4")
        << Latin1 << kV4 + section + "\"Directorio\"=hex(2):43,3a,5c,d1,00\r\n"
        << kKey2016 << true << "Directorio" << QString::fromLatin1("C:\\\xD1") << "";
    // An empty name reads the @ default value; lines starting with a semicolon are comments, so
    // the commented Directorio line is never seen.
    QTest::newRow("default value and comments")
        << Utf16 << QString(kV5) + "; exported\r\n" + section + "@=\"def\"\r\n;\"Directorio\"=\"no\"\r\n"
        << kKey2016 << true << "" << "def" << "";
    // Non-string types throw, naming the value as it was asked for, so the binary row reports the
    // lower-case name.
    QTest::newRow("dword")
        << Utf16 << kV5 + section + "\"Directorio\"=dword:0000001f\r\n"
        << kKey2016 << true << "Directorio" << "" << "Invalid data type for 'Directorio'";
    QTest::newRow("binary")
        << Utf16 << kV5 + section + "\"directorio\"=hex:01,02\r\n"
        << kKey2016 << true << "directorio" << "" << "Invalid data type for 'directorio'";
    QTest::newRow("multi string")
        << Utf16 << kV5 + section + "\"Directorio\"=hex(7):41,00,00,00,00,00\r\n"
        << kKey2016 << true << "Directorio" << "" << "Invalid data type for 'Directorio'";
    // A missing value reads as an empty string without an exception, the same as an empty string
    // value, so callers cannot tell these cases apart from the result.
    QTest::newRow("missing value")
        << Utf16 << kV5 + section + "\"Otro\"=\"x\"\r\n"
        << kKey2016 << true << "Directorio" << "" << "";
    QTest::newRow("key without values")
        << Utf16 << kV5 + section
        << kKey2016 << true << "Directorio" << "" << "";
    QTest::newRow("empty string value")
        << Utf16 << kV5 + section + "\"Directorio\"=\"\"\r\n"
        << kKey2016 << true << "Directorio" << "" << "";
    // A value inside a subkey section does not belong to the parent key.
    QTest::newRow("value of a subkey is not the key's")
        << Utf16 << kV5 + section + "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvyn\\NorvaleERP2016\\Sub]\r\n\"Directorio\"=\"x\"\r\n"
        << kKey2016 << true << "Directorio" << "" << "";
    // A key opens when only one of its subkeys has a section.
    QTest::newRow("parent of a section exists")
        << Utf16 << QString(kV5) + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvyn\\NorvaleERP2016\\Sub]\r\n"
        << "\\Software\\Orvyn" << true << "Directorio" << "" << "";
    QTest::newRow("other key only")
        << Utf16 << QString(kV5) + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvyn\\NorvaleERP2015]\r\n\"Directorio\"=\"x\"\r\n"
        << kKey2016 << false << "" << "" << "";
    // Matching is by whole key name, not by prefix, so a section ending in an extra digit does not
    // open the key.
    QTest::newRow("longer key name does not match")
        << Utf16 << QString(kV5) + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvyn\\NorvaleERP20160]\r\n"
        << kKey2016 << false << "" << "" << "";
    QTest::newRow("other hive")
        << Utf16 << QString(kV5) + "[HKEY_CURRENT_USER\\SOFTWARE\\Orvyn\\NorvaleERP2016]\r\n\"Directorio\"=\"x\"\r\n"
        << kKey2016 << false << "" << "" << "";
    QTest::newRow("no header")
        << Latin1 << section + "\"Directorio\"=\"x\"\r\n"
        << kKey2016 << false << "" << "" << "";
}

// The file is written and closed before Registry is constructed on its path.
void TstRegistry::lookup()
{
    QFETCH(Encoding, encoding);
    QFETCH(QString, file);
    QFETCH(QString, key);
    QFETCH(bool, opens);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QFETCH(QString, error);

    const QString path = dir_.filePath("hive.reg");
    QFile out(path);
    // Truncate keeps a shorter row from leaving bytes of the previous row's file behind.
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(encode(file, encoding));
    out.close();

    Registry registry(path);
    QCOMPARE(registry.OpenKeyReadOnly(key), opens);
    // A key that does not open is never read from.
    if (!opens)
        return;
    if (error.isEmpty()) {
        QCOMPARE(registry.ReadString(name), expected);
        return;
    }
    // Only ERegistryException is caught; any other type leaves the slot and fails it.
    try {
        registry.ReadString(name);
        QFAIL("no exception");
    } catch (const ERegistryException& e) {
        QCOMPARE(e.Message(), error);
    }
}

// With no file at all, every key fails to open, even a short parent key.
void TstRegistry::missingFile()
{
    Registry registry(dir_.filePath("none.reg"));
    QVERIFY(!registry.OpenKeyReadOnly(kKey2016));
    QVERIFY(!registry.OpenKeyReadOnly("\\Software"));
}

void TstRegistry::fileFromEnvironment()
{
    const QString path = dir_.filePath("env.reg");
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // Only a key other than kKey2016 is written, so the first open must fail and the second
    // succeed, proving this file was read.
    out.write(encode(QString(kV5) + "[HKEY_LOCAL_MACHINE\\Software\\Orvyn\\NorvaleERP2015]\r\n\"Directorio\"=\"/opt/t\"\r\n", Utf16));
    out.close();
    qputenv("TESSOMAR_REGISTRY", path.toLocal8Bit());
    // The default constructor takes the file path from TESSOMAR_REGISTRY.
    Registry registry;
    QVERIFY(!registry.OpenKeyReadOnly(kKey2016));
    QVERIFY(registry.OpenKeyReadOnly("\\Software\\Orvyn\\NorvaleERP2015"));
    QCOMPARE(registry.ReadString("Directorio"), QStringLiteral("/opt/t"));
    // With the variable unset, defaultFilePath returns its fixed path.
    qunsetenv("TESSOMAR_REGISTRY");
    QCOMPARE(Registry::defaultFilePath(), QStringLiteral("/etc/tessomar/registry.reg"));
}

// Runs without a GUI application object.
QTEST_GUILESS_MAIN(TstRegistry)
#include "tst_registry.moc"
