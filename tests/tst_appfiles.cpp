// The program's files in an application folder named with non-ASCII
// letters, for registry files in each encoding, and a run whose report file
// system fills up: every file lands in the folder, and a failed write ends
// the run with whole lines only.
#include "access/ctrlaccesokvarel.h"
#include "firebirdserver.h"
#include "fulldisk.h"
#include "testmain.h"
#include "testwindow.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray utf16le(const QString& text)
{
    QByteArray out("\xFF\xFE");
    for (QChar c : text)
        out.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    return out;
}

// A registry file naming the folder, in the given encoding.
QByteArray registryFile(const QString& encoding, const QString& folder)
{
    const QString body = QStringLiteral("\r\n[HKEY_LOCAL_MACHINE\\Software\\Orvyn\\NorvaleERP2016]\r\n\"Directorio\"=\"")
                         + folder + QStringLiteral("\"\r\n");
    if (encoding == QLatin1String("utf-16"))
        return utf16le(QStringLiteral("Windows Registry Editor Version 5.00\r\n") + body);
    if (encoding == QLatin1String("utf-8"))
        return (QStringLiteral("Windows Registry Editor Version 5.00\r\n") + body).toUtf8();
    return (QStringLiteral("REGEDIT4\r\n") + body).toLatin1();   // code page 1252 for these letters
}

} // namespace

class TstAppFiles : public QObject {
    Q_OBJECT

    std::unique_ptr<FirebirdServer> server;
    QTemporaryDir tmp;
    QString originRoot, destRoot;
    QList<Dialogs::Shown> shown;
    const QList<QByteArray> runLines{"FC01000001,02/12/2026,150.25,150.2", "FC01000002,03/12/2026,99.9,No encontrado",
                                     "FC01000003,04/12/2026,5,5"};

    std::unique_ptr<Tfprincipalkvarel> window() { return loggedInWindow(*server, originRoot, *server, destRoot); }

private slots:
    void initTestCase()
    {
        // A fixture that cannot be built fails the test program's tests, not the program.
        try {
        QVERIFY(tmp.isValid());
        useTestFormats(shown);
        setCommandLine({});

        server = std::make_unique<FirebirdServer>();
        originRoot = server->dataRoot();
        destRoot = tmp.filePath("destino");
        server->execute(server->createGeneral(originRoot),
                        "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('001', 'Origen');");
        QString o, d;
        const char* values[] = {"150.25", "99.9", "5"};
        for (int i = 1; i <= 3; ++i) {
            o += QStringLiteral("INSERT INTO FACTURAS_COMPRA (FACO_ID, PREF_PRE, FACO_NUMERO, FACO_TOTAL) "
                                "VALUES (%1, 'FC01', '00000%1', %2);").arg(i).arg(values[i - 1]);
            o += QStringLiteral("INSERT INTO AUDITORIA (AUDI_ID, AUDI_FECHA, AUDI_HORA, TIDO_COD, AUDI_IDDOC, "
                                "AUDI_OPER, AUDI_COD) VALUES (%1, '2026-12-0%2', '10:00', 21, %1, 'I', "
                                "'FC0100000%1');").arg(i).arg(i + 1);
        }
        d += "INSERT INTO FACTURAS_COMPRA (FACO_ID, PREF_PRE, FACO_NUMERO, FACO_TOTAL) VALUES (7, 'FC01', '000001', 150.2);";
        d += "INSERT INTO FACTURAS_COMPRA (FACO_ID, PREF_PRE, FACO_NUMERO, FACO_TOTAL) VALUES (8, 'FC01', '000003', 5);";
        server->execute(server->createCompany(originRoot, "001"), o);
        server->execute(server->createCompany(destRoot, "900"), d);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void cleanupTestCase() { server.reset(); }

    void init() { shown.clear(); }

    void everyFileInAFolderWithAccents_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::newRow("UTF-16LE with BOM") << "utf-16";
        QTest::newRow("UTF-8 without BOM") << "utf-8";
        QTest::newRow("code page 1252") << "cp1252";
    }

    void everyFileInAFolderWithAccents()
    {
        QFETCH(QString, encoding);
        const QString parent = tmp.filePath(encoding);
        const QString folder = parent + QString::fromUtf8("/Compañía Río");
        QVERIFY(QDir().mkpath(folder));
        const QString registry = tmp.filePath(encoding + ".reg");
        writeAll(registry, registryFile(encoding, folder));
        qputenv("TESSOMAR_REGISTRY", QFile::encodeName(registry));
        const QByteArray servers = server->serverEntry(originRoot).toLatin1() + "\r\n"
                                   + server->serverEntry(destRoot).toLatin1() + "\r\n";
        writeAll(folder + "/SERVIDORES.cfg", servers);
        writeAll(folder + "/conectenvio.cfg", "localhost:/x.fdb\r\n");

        auto w = window();
        QCOMPARE(w->diraplicacion(), folder);

        // The server list read by the access dialog.
        auto* dialog = new Tfaccesokvarel(w.get());
        QCOMPARE(dialog->Servidor->count(), 2);
        QCOMPARE(dialog->ServDest->itemText(1).toLatin1(), server->serverEntry(destRoot).toLatin1());
        delete dialog;

        // The report.
        w->NroOp->setText("21");
        QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
        QCOMPARE(readAll(folder + "/comparacion21.txt"), runLines.join("\r\n") + "\r\n");

        // The connection-failure log.
        w->CiaDes->setText("999");
        QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
        QVERIFY(readAll(folder + "/errorenvio.txt").endsWith("/datos/999/norvale.fdb\r\n"));

        // The error log.
        w->CiaDes->setText("900");
        w->NroOp->setText("2x");
        QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
        QCOMPARE(shown.size(), 1);
        QVERIFY(readAll(folder + "/ERRORES.TXT").endsWith(",SYSDBA,'2x' is not a valid integer value\r\n"));

        // ENVIO.TXT and the connection-settings file.
        w->archivo_auditoria("a", "b", "c");
        QVERIFY(readAll(folder + "/ENVIO.TXT").endsWith(",a,b,c\r\n"));
        QCOMPARE(w->ubicaciondb(), QByteArray("localhost:/x.fdb"));

        QCOMPARE(shown.size(), 1);
        QCOMPARE(QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{folder.section('/', -1)});
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
                 (QStringList{"ENVIO.TXT", "ERRORES.TXT", "SERVIDORES.cfg", "comparacion21.txt", "conectenvio.cfg",
                              "errorenvio.txt"}));
    }

    // The client's error text names the path as it was given.
    void clientErrorNamesThePath()
    {
        const QString folder = tmp.filePath("errores");
        QVERIFY(QDir().mkpath(folder));
        writeAll(folder + ".reg", registryFile("utf-8", folder));
        qputenv("TESSOMAR_REGISTRY", QFile::encodeName(folder + ".reg"));
        auto w = window();
        const QString missing = tmp.filePath(QString::fromUtf8("Compañía Río/datos/001/norvale.fdb"));
        w->DbCia->Close();
        w->DbCia->Params.set("Database", server->remoteName(missing).toUtf8());
        guarded(w.get(), [&] { w->DbCia->Open(); });
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].text.contains("\"" + missing + "\""), qPrintable(shown[0].text));
    }

    // The report's file system fills up during the walk: the run stops at
    // the line that did not fit, the file keeps its last complete line, and
    // the failure reaches the exception handler. The next run, with room
    // again, goes on from a line of its own.
    void fullDiskEndsTheRun()
    {
        const QString folder = tmp.filePath("lleno");
        QVERIFY(QDir().mkpath(folder));
        const QString registry = tmp.filePath("lleno.reg");
        writeAll(registry, registryFile("utf-8", folder));
        qputenv("TESSOMAR_REGISTRY", QFile::encodeName(registry));
        FullDisk disk(folder);
        qInfo("%s", disk.isTmpfs() ? "full tmpfs" : "file-size limit");
        const QString report = folder + "/comparacion21.txt";
        const QByteArray before = FullDisk::lineLeaving(50);   // room for the first line, not the second
        writeAll(report, before);
        disk.fill(report, 50);

        auto w = window();
        w->NroOp->setText("21");
        QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
        QCOMPARE(readAll(report), before + runLines[0] + "\r\n");
        QCOMPARE(shown.size(), 1);
        const QString message = shown[0].text;
        QVERIFY2(message.startsWith("Se presento el siguiente error: Cannot write to file \"" + report + "\": "),
                 qPrintable(message));
        QVERIFY(w->Panel3->isVisibleTo(w.get()));   // the run did not reach its end
        // The error log is attempted: on a full file system it gets nothing.
        if (disk.isTmpfs())
            QCOMPARE(readAll(folder + "/ERRORES.TXT"), QByteArray());
        else
            QVERIFY(readAll(folder + "/ERRORES.TXT").endsWith(message.mid(32).toLatin1() + "\r\n"));

        disk.release();
        shown.clear();
        QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
        QVERIFY(shown.isEmpty());
        QCOMPARE(readAll(report), before + runLines[0] + "\r\n" + runLines.join("\r\n") + "\r\n");
    }
};

TESSOMAR_TEST_MAIN(TstAppFiles)
#include "tst_appfiles.moc"
