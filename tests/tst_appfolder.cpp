// The application folder from the registry file, ENVIO.TXT and the
// connection-settings file, through the main window's methods.
#include "testmain.h"

#include "app/principalkvarel.h"
#include "platform/formats.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace {

const QString claveNoEncontrada =
    QString::fromUtf8("No se encontró la Clave HKEY_LOCAL_MACHINE\\Software\\Orvyn\\NorvaleERP2016\\Directorio");

// Gives back an empty array when the file cannot be opened, so a missing file and an empty file
// compare alike.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY returns only from this helper on a failed open, so the calling test goes on. The byte
// count written is not checked.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class AppFolderTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // One window serves every test. Each test rewrites or removes the registry file before calling
    // it, so a result depends only on the file as it is at that call.
    std::unique_ptr<Tfprincipalkvarel> w;
    QStringList messages;

    QString regFile() const { return dir.filePath("registry.reg"); }
    // A registry file whose 2016 key holds the given folder.
    void useFolder(const QString& folder)
    {
        // Backslashes are doubled because .reg string values escape them, so a folder C:\App is
        // written as "C:\\App".
        QByteArray escaped = folder.toLocal8Bit();
        escaped.replace("\\", "\\\\");
        writeAll(regFile(), "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Orvyn\\NorvaleERP2016]\r\n"
                            "\"Directorio\"=\"" + escaped + "\"\r\n");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Every lookup reads the file at this path. The file is written later by each test, or
        // removed on purpose.
        qputenv("TESSOMAR_REGISTRY", regFile().toLocal8Bit());
        SystemFormats& f = SystemFormats::instance();
        // Fixed formats make the date and time fields of ENVIO.TXT match the pattern checked in
        // envioLines.
        f.shortDateFormat = "dd/MM/yyyy";
        f.longTimeFormat = "HH:mm:ss";
        // Records the text of each box the code under test shows; init empties the list before
        // every test.
        Dialogs::setObserver([this](const Dialogs::Shown& s) { messages << s.text; });
        setCommandLine({});
        w = std::make_unique<Tfprincipalkvarel>();
    }

    void cleanupTestCase() { w.reset(); }

    void init() { messages.clear(); }

    void folderLookup_data()
    {
        QTest::addColumn<QByteArray>("registry");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("message");
        const QByteArray head = "Windows Registry Editor Version 5.00\r\n\r\n";
        const QByteArray k16 = "[HKEY_LOCAL_MACHINE\\Software\\Orvyn\\NorvaleERP2016]\r\n";
        const QByteArray k15 = "[HKEY_LOCAL_MACHINE\\Software\\Orvyn\\NorvaleERP2015]\r\n";
        // The 2016 key is used even though the 2015 key comes first in the file.
        QTest::newRow("first key wins")
            << head + k15 + "\"Directorio\"=\"C:\\\\Viejo\"\r\n\r\n" + k16 + "\"Directorio\"=\"C:\\\\Nuevo\"\r\n"
            << QString("C:\\Nuevo") << false;
        QTest::newRow("second key alone") << head + k15 + "\"Directorio\"=\"D:\\\\App\"\r\n"
                                          << QString("D:\\App") << false;
        // The 2016 key exists but lacks the value: the result is empty, with no fallback to the
        // 2015 key and no message.
        QTest::newRow("first key without the value")
            << head + k16 + "\"Otro\"=\"x\"\r\n\r\n" + k15 + "\"Directorio\"=\"D:\\\\App\"\r\n" << QString() << false;
        QTest::newRow("empty value") << head + k16 + "\"Directorio\"=\"\"\r\n" << QString() << false;
        QTest::newRow("names in other letter case")
            << head + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\orvyn\\NorvaleErp2016]\r\n\"DIRECTORIO\"=\"E:\\\\x\"\r\n"
            << QString("E:\\x") << false;
        // An expandable string is returned as stored, with its percent signs left in place.
        QTest::newRow("expandable value not expanded")
            << head + k16 + "\"Directorio\"=hex(2):25,00,41,00,25,00,00,00\r\n" << QString("%A%") << false;
        QTest::newRow("neither key") << head + "[HKEY_LOCAL_MACHINE\\Software\\Otra]\r\n\"Directorio\"=\"x\"\r\n"
                                     << QString() << true;
        // A null array means the file is removed and not rewritten. As with missing keys, each
        // lookup shows the not-found message.
        QTest::newRow("no registry file") << QByteArray() << QString() << true;
    }

    void folderLookup()
    {
        QFETCH(QByteArray, registry);
        QFETCH(QString, folder);
        QFETCH(bool, message);
        QFile::remove(regFile());
        if (!registry.isNull()) writeAll(regFile(), registry);
        QCOMPARE(w->diraplicacion(), folder);
        // A second call must show the message again, so a lookup is not cached in the window.
        QCOMPARE(w->diraplicacion(), folder);   // looked up anew: a message at each lookup
        QCOMPARE(messages, message ? (QStringList{claveNoEncontrada, claveNoEncontrada}) : QStringList());
    }

    // A value of another type throws instead of showing a box, hence the empty message list.
    void valueOfAnotherTypeRaises()
    {
        writeAll(regFile(), "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Orvyn\\NorvaleERP2016]\r\n"
                            "\"Directorio\"=dword:00000001\r\n");
        try {
            w->diraplicacion();
            QFAIL("no exception");
        } catch (const ERegistryException& e) {
            QCOMPARE(e.Message(), QString("Invalid data type for 'Directorio'"));
        }
        QVERIFY(messages.isEmpty());
    }

    void envioLines()
    {
        useFolder(dir.path());
        const QString envio = dir.filePath("ENVIO.TXT");
        QFile::remove(envio);
        w->archivo_auditoria("uno", "dos,tres", "x\r\ny");
        w->archivo_auditoria("", "", "");
        // Fields are written without quoting. The CR LF inside the third field splits the first
        // record into two pieces; with the second record and the empty piece after the final '\n',
        // that makes 4.
        const QList<QByteArray> lines = readAll(envio).split('\n');
        QCOMPARE(lines.size(), 4);   // the second field's comma and the third's line break are kept
        QVERIFY(lines[0].endsWith(",uno,dos,tres,x\r"));
        QCOMPARE(lines[1], QByteArray("y\r"));
        QVERIFY(QRegularExpression("^\\d\\d/\\d\\d/\\d{4},\\d\\d:\\d\\d:\\d\\d,,,\\r$")
                    .match(QString::fromLatin1(lines[2])).hasMatch());
        QCOMPARE(lines[3], QByteArray());
        QVERIFY(messages.isEmpty());

        // A last line without CR LF is continued.
        writeAll(envio, "abc");
        w->archivo_auditoria("1", "2", "3");
        const QByteArray text = readAll(envio);
        QVERIFY(text.startsWith("abc"));
        QVERIFY(text.endsWith(",1,2,3\r\n"));
        QCOMPARE(text.count("\r\n"), 1);

        // A folder that ends in a backslash gives a doubled one, used as is.
        useFolder(dir.path() + "\\");
        w->archivo_auditoria("4", "5", "6");
        QVERIFY(readAll(envio).endsWith(",4,5,6\r\n"));

        // A folder that does not exist: nothing written, nothing shown.
        useFolder(dir.filePath("falta"));
        // The missing folder gets no file and no box.
        w->archivo_auditoria("7", "8", "9");
        QVERIFY(!QFile::exists(dir.filePath("falta/ENVIO.TXT")));
        QVERIFY(messages.isEmpty());
    }

    void connectionSettings_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("expected");
        // Shorter than three bytes gives empty. Otherwise the last two bytes are dropped and the
        // rest ends at a NUL: "abc" gives "a", and "ab\0defghij" gives "ab". Only the trailing CR
        // LF goes, so "a\r\nb\r\n" keeps its inner line break.
        QTest::newRow("empty") << QByteArray("") << QByteArray();
        QTest::newRow("one byte") << QByteArray("a") << QByteArray();
        QTest::newRow("two bytes") << QByteArray("ab") << QByteArray();
        QTest::newRow("line with CR LF") << QByteArray("srv:/d/x.fdb\r\n") << QByteArray("srv:/d/x.fdb");
        QTest::newRow("three letters") << QByteArray("abc") << QByteArray("a");
        QTest::newRow("NUL third of ten") << QByteArray("ab\0defghij", 10) << QByteArray("ab");
        QTest::newRow("second line kept") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb");
    }

    void connectionSettings()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, expected);
        useFolder(dir.path());
        writeAll(dir.filePath("conectenvio.cfg"), content);
        QCOMPARE(w->ubicaciondb(), expected);
        QVERIFY(messages.isEmpty());
    }

    void connectionSettingsMissing()
    {
        useFolder(dir.path());
        QFile::remove(dir.filePath("conectenvio.cfg"));
        // Unlike an empty file, a missing file shows exactly one box.
        QCOMPARE(w->ubicaciondb(), QByteArray());
        QCOMPARE(messages, QStringList{QString::fromUtf8("No se encontró el archivo de conexión con la base de datos.")});
    }
};

TESSOMAR_TEST_MAIN(AppFolderTest)
#include "tst_appfolder.moc"
