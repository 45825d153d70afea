// SIGTERM and SIGINT sent to a child process: the program ends within a
// second, idle with the embedded engine or a server connection open,
// blocked in a database call, or during a run (abandoned with its report
// lines whole).
#include "appfolder.h"
#include "firebirdserver.h"
#include "testmain.h"
#include "testwindow.h"

#include "platform/signals.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include <csignal>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kRows = 20000;
const char kChildVariable[] = "TESSOMAR_SIGNALS_CHILD";

QProcessEnvironment childEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// Sends the signal and waits for the process to end; returns the time it
// took in milliseconds.
qint64 signalAndWait(QProcess& p, int signal)
{
    QElapsedTimer timer;
    timer.start();
    ::kill(pid_t(p.processId()), signal);
    p.waitForFinished(10000);
    return timer.elapsed();
}

// A loopback port that takes connections but never answers: a client that
// attaches there waits in the attachment.
class SilentPort {
public:
    SilentPort()
    {
        fd_ = boundLoopbackSocket(port_);
        if (::listen(fd_, 4) != 0) qFatal("cannot listen on a loopback port");
    }
    ~SilentPort() { ::close(fd_); }
    int port() const { return port_; }
    // Whether a client has connected (its connection waits in the backlog).
    bool connected() const
    {
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(fd_, &fds);
        timeval none{};
        return ::select(fd_ + 1, &fds, nullptr, nullptr, &none) > 0;
    }
private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace

class SignalsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FirebirdServer> server;
    QTemporaryDir dir;
    std::unique_ptr<TestAppFolder> folder;
    QString root, embedded;

    bool isChild() const { return qEnvironmentVariableIsSet(kChildVariable); }

private slots:
    void initTestCase()
    {
        if (isChild()) return;
        QVERIFY(dir.isValid());
        folder = std::make_unique<TestAppFolder>(dir.filePath("app"));
        server = std::make_unique<FirebirdServer>();
        root = server->dataRoot();
        server->execute(server->createGeneral(root),
                        "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('001', 'Origen');");
        server->execute(server->createCompany(root, "001"), purchaseInvoices(kRows, "CURRENT_DATE"));
        server->execute(server->createCompany(root, "900"), purchaseInvoices(kRows));

        embedded = dir.filePath("embebido");
        executeEmbedded(createEmbeddedDatabase(embedded + "/datos/general.fdb", "general.sql"),
                        "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('001', 'Origen');");
        createEmbeddedDatabase(embedded + "/datos/001/norvale.fdb", "company.sql");
    }

    void cleanupTestCase() { server.reset(); }

    // The program started from the command line has run (its destination
    // failed) and waits with the general and the company database open.
    void idleProgram_data()
    {
        QTest::addColumn<bool>("viaServer");
        QTest::addColumn<int>("signal");
        QTest::newRow("embedded, SIGTERM") << false << SIGTERM;
        QTest::newRow("embedded, SIGINT") << false << SIGINT;
        QTest::newRow("server, SIGTERM") << true << SIGTERM;
        QTest::newRow("server, SIGINT") << true << SIGINT;
    }

    void idleProgram()
    {
        if (isChild()) QSKIP("parent only");
        QFETCH(bool, viaServer);
        QFETCH(int, signal);
        folder->removeFile("errorenvio.txt");
        QProcess p;
        p.setProcessEnvironment(childEnvironment());
        p.setProcessChannelMode(QProcess::MergedChannels);
        const QString entry = viaServer ? server->serverEntry(root) : embedded;
        p.start(TESSOMAR_PROGRAM, {entry, "sysdba", viaServer ? server->password() : "x", "001"});
        QVERIFY(p.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(folder->lines("errorenvio.txt").size(), 1, 20000);
        QTest::qWait(100);
        QCOMPARE(p.state(), QProcess::Running);
        const qint64 took = signalAndWait(p, signal);
        QVERIFY2(took < 1000, qPrintable(QString::number(took)));
        // Closed as "Cancelar" closes it: a normal end.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(!folder->exists("ERRORES.TXT"));
    }

    // The access dialog is shown modally: the signal ends it and the program.
    void accessDialogShown()
    {
        if (isChild()) QSKIP("parent only");
        QProcess p;
        p.setProcessEnvironment(childEnvironment());
        p.start(TESSOMAR_PROGRAM, QStringList());
        QVERIFY(p.waitForStarted());
        QTest::qWait(1500);
        QCOMPARE(p.state(), QProcess::Running);
        const qint64 took = signalAndWait(p, SIGTERM);
        QVERIFY2(took < 1000, qPrintable(QString::number(took)));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }

    // A database call that does not return (a server that never answers the
    // attachment) still lets the signal end the program.
    void blockedInADatabaseCall()
    {
        if (isChild()) QSKIP("parent only");
        SilentPort silent;
        QProcess p;
        p.setProcessEnvironment(childEnvironment());
        p.start(TESSOMAR_PROGRAM, {QStringLiteral("localhost/%1:/nada").arg(silent.port()), "sysdba", "x", "001"});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(silent.connected(), 20000);
        QTest::qWait(100);
        QCOMPARE(p.state(), QProcess::Running);
        const qint64 took = signalAndWait(p, SIGTERM);
        QVERIFY2(took < 1000, qPrintable(QString::number(took)));
        QCOMPARE(p.state(), QProcess::NotRunning);
    }

    // A run in a child that sets the signals up as the program does: the
    // signal abandons the run silently, the window closes, the lines written
    // are whole.
    void duringARun()
    {
        if (isChild()) QSKIP("parent only");
        folder->removeFile("comparacion21.txt");
        folder->removeFile("ERRORES.TXT");
        QProcess child;
        QProcessEnvironment env = childEnvironment();
        env.insert(kChildVariable, server->serverEntry(root) + '\n' + server->password());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"runChild"});
        QVERIFY(child.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(folder->readFile("comparacion21.txt").size() > 0, 60000);
        const qint64 took = signalAndWait(child, SIGTERM);
        const QString output = QString::fromLocal8Bit(child.readAll());
        QVERIFY2(took < 1000, qPrintable(QString::number(took) + '\n' + output));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains("PASS   : SignalsTest::runChild()"), qPrintable(output));
        const QByteArray report = folder->readFile("comparacion21.txt");
        QVERIFY(report.endsWith("\r\n"));
        const QList<QByteArray> lines = folder->lines("comparacion21.txt");
        QVERIFY(lines.size() < kRows);
        for (const QByteArray& line : lines) QCOMPARE(line.count(','), 3);
        QVERIFY(!folder->exists("ERRORES.TXT"));
    }

    void runChild()
    {
        if (!isChild()) QSKIP("child only");
        const QList<QString> given = qEnvironmentVariable(kChildVariable).split('\n');
        QList<Dialogs::Shown> shown;
        Dialogs::setObserver([&](const Dialogs::Shown& s) { shown.append(s); });
        Application& app = *Application::instance();
        termination::closeOnSignals(app);

        auto* w = new Tfprincipalkvarel;
        w->primeravez = false;
        const QByteArray entry = given[0].toLatin1();
        const QByteArray password = given[1].toLatin1();
        logIn(*w, entry, password, entry, password);
        app.MainForm = w;
        w->show();
        // "Enviar" as the message loop delivers a click.
        QTimer::singleShot(0, w, [w] { guarded(w, [w] { w->SpeedButton1Click(w); }); });
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(termination::requested());
        QVERIFY(!w->isVisible());
        QVERIFY(shown.isEmpty());
        delete w;
    }
};

TESSOMAR_TEST_MAIN(SignalsTest)
#include "tst_signals.moc"
