// The application-wide exception handler: ERRORES.TXT line and the Spanish
// message box, reached the way the application reaches it.
#include "testmain.h"

#include "access/ctrlaccesokvarel.h"
#include "app/principalkvarel.h"
#include "platform/formats.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>

// Drives the exception handler installed when the main window is created. The observer collects
// every dialog into "shown" instead of displaying it, and ERRORES.TXT is read back from the folder
// named in the registry file.
class ENoManejadaTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<Tfprincipalkvarel> w;
    QList<Dialogs::Shown> shown;

    // The log lives in the folder read from the registry entry, which init points at the temporary
    // directory.
    QString logPath() const { return dir.filePath("ERRORES.TXT"); }
    QByteArray log() const
    {
        QFile f(logPath());
        // A log that cannot be opened reads as empty, which abortNeverReachesIt relies on.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Rewrites the registry file with the "Directorio" string value from which the handler takes
    // its log folder.
    void setFolder(const QByteArray& folder)
    {
        QFile reg(dir.filePath("registry.reg"));
        QVERIFY(reg.open(QIODevice::WriteOnly | QIODevice::Truncate));
        reg.write("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Orvyn\\NorvaleERP2016]\r\n\"Directorio\"=\"" + folder
                  + "\"\r\n");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // The environment variable points the registry reads at this file.
        qputenv("TESSOMAR_REGISTRY", dir.filePath("registry.reg").toLocal8Bit());
        SystemFormats& f = SystemFormats::instance();
        f.shortDateFormat = "dd/MM/yyyy";
        f.longTimeFormat = "HH:mm:ss";
        Dialogs::setObserver([this](const Dialogs::Shown& s) { shown << s; });
        setCommandLine({});
        w = std::make_unique<Tfprincipalkvarel>();   // its creation installs the handler
    }

    void cleanupTestCase() { w.reset(); }

    // Each test starts with no log, a valid folder and no user, so nothing carries over between
    // tests.
    void init()
    {
        shown.clear();
        QFile::remove(logPath());
        setFolder(dir.path().toLocal8Bit());
        w->usuarioorigen.clear();
    }

    // Maps error texts to box texts. A refused login wins over any other match; file and host
    // errors take the first quoted part when there are at least two quotes; any other text gets
    // the general phrase in front.
    void messageTable_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("box");
        const QString archivo = QString::fromUtf8("No se encontró el archivo o la ruta ");
        const QString servidor = QString::fromUtf8("No se encontró el equipo servidor con nombre ");
        const QString general = "Se presento el siguiente error: ";
        QTest::newRow("refused login")
            << "Your user name and password are not defined. Ask your database administrator to set up a Firebird login."
            << "El nombre de Usuario o la clave son incorrectas.";
        QTest::newRow("login wins over file")
            << "I/O error for file \"a.fdb\"; Your user name and password are not defined"
            << "El nombre de Usuario o la clave son incorrectas.";
        QTest::newRow("file quoted") << "I/O error for file \"/d/datos/x.fdb\" Error while trying to open file"
                                     << archivo + "/d/datos/x.fdb";
        QTest::newRow("file without quotes") << "I/O error for file x.fdb" << archivo;
        QTest::newRow("file one quote") << "I/O error for file \"x.fdb" << archivo;
        QTest::newRow("adjacent quotes") << "I/O error for file \"\" x" << archivo;
        QTest::newRow("network host") << "Unable to complete network request to host \"srv01\".\nFailed to establish a connection."
                                      << servidor + "srv01";
        QTest::newRow("more than two quotes") << "Unable to complete network request \"a\" \"b\"" << servidor + "a";
        // The match is case-sensitive: lower-case "unable" falls through to the general phrase.
        QTest::newRow("probe case counts") << "unable to complete network request to host \"srv01\""
                                           << general + "unable to complete network request to host \"srv01\"";
        // This wording lacks the exact "I/O error for file" text, so it gets the general phrase.
        QTest::newRow("Firebird 3 open error")
            << "I/O error during \"open\" operation for file \"/x.fdb\""
            << general + "I/O error during \"open\" operation for file \"/x.fdb\"";
        QTest::newRow("empty message") << "" << general;
        QTest::newRow("commas and line breaks") << "uno, dos\r\ntres," << general + "uno, dos\r\ntres,";
        QTest::newRow("accented") << QString::fromUtf8("Código ñ") << general + QString::fromUtf8("Código ñ");
    }

    void messageTable()
    {
        QFETCH(QString, message);
        QFETCH(QString, box);
        w->usuarioorigen = "OPERADOR";
        // Goes through the application's handler, as an unhandled exception would.
        Application::instance()->HandleException(w.get(), EDatabaseError(message));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Plain);
        QCOMPARE(shown[0].text, box);
        // date, time, user, the message byte for byte, CR LF.
        const QByteArray line = log();
        const QByteArray tail = ",OPERADOR," + message.toLatin1() + "\r\n";
        QVERIFY2(line.endsWith(tail), line.constData());
        // What precedes the tail is the date and time in the formats set in initTestCase.
        QVERIFY(QRegularExpression("^\\d\\d/\\d\\d/\\d{4},\\d\\d:\\d\\d:\\d\\d$")
                    .match(QString::fromLatin1(line.left(line.size() - tail.size())))
                    .hasMatch());
    }

    void emptyUserBeforeLoginAndLinesAppended()
    {
        // Before login the user is empty, giving two adjacent commas. Each call appends a line, so
        // splitting on the final line break leaves an empty third piece.
        Tfaccesokvarel::ENoManejada(nullptr, Exception("primero"));
        w->usuarioorigen = "X";
        Tfaccesokvarel::ENoManejada(nullptr, Exception("segundo"));
        const QList<QByteArray> lines = log().split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].endsWith(",,primero\r"));
        QVERIFY(lines[1].endsWith(",X,segundo\r"));
        QCOMPARE(shown.size(), 2);
    }

    void logWrittenBeforeTheBox()
    {
        QByteArray atBox;
        // The observer reads the log at the moment the box appears, which shows the line is
        // written first.
        Dialogs::setObserver([&](const Dialogs::Shown& s) {
            shown << s;
            atBox = log();
        });
        Tfaccesokvarel::ENoManejada(nullptr, Exception("orden"));
        Dialogs::setObserver([this](const Dialogs::Shown& s) { shown << s; });
        QVERIFY(atBox.endsWith(",,orden\r\n"));
    }

    void unwritableLogStillShowsTheBox()
    {
        // The folder does not exist, so the log write fails without stopping the box.
        setFolder(dir.filePath("no/existe").toLocal8Bit());
        Tfaccesokvarel::ENoManejada(nullptr, Exception("sin log"));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QString("Se presento el siguiente error: sin log"));
        QVERIFY(!QFile::exists(dir.filePath("no/existe/ERRORES.TXT")));
    }

    void abortNeverReachesIt()
    {
        // EAbort produces neither a box nor a log line.
        Application::instance()->HandleException(w.get(), EAbort());
        QVERIFY(shown.isEmpty());
        QVERIFY(log().isEmpty());
    }

    void failureInsideTheHandlerGetsTheDefaultReport()
    {
        QFile reg(dir.filePath("registry.reg"));
        QVERIFY(reg.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A dword where a string is expected makes the handler itself throw. The application then
        // shows its default error dialog with that text instead of the Spanish box.
        reg.write("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Orvyn\\NorvaleERP2016]\r\n\"Directorio\"=dword:1\r\n");
        reg.close();
        Application::instance()->HandleException(w.get(), Exception("original"));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Error);
        QCOMPARE(shown[0].text, QString("Invalid data type for 'Directorio'"));
    }
};

TESSOMAR_TEST_MAIN(ENoManejadaTest)
#include "tst_enomanejada.moc"
