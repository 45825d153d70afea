// SIGTERM and SIGINT sent to a child process: the program ends normally,
// idle with the embedded engine or a server connection open, with the access
// dialog up, while a login connects, during a run (abandoned with its report
// lines whole) and with a slow teardown; blocked in a database call, the
// watchdog ends it.
#include "appfolder.h"
#include "firebirdserver.h"
#include "testmain.h"
#include "testwindow.h"

#include "access/ctrlaccesokvarel.h"
#include "platform/signals.h"

#include <QElapsedTimer>
#include <QThread>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include <csignal>
#include <cstdio>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

// Creates the main window as the program does (main.cpp).
Form* crearVentanaPrincipal();

namespace {

constexpr int kRows = 20000;
const char kChildVariable[] = "TESSOMAR_SIGNALS_CHILD";

QProcessEnvironment childEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// Sends the signal and waits for the process to end (on a loaded machine
// too); returns the time it took in milliseconds.
qint64 signalAndWait(QProcess& p, int signal)
{
    QElapsedTimer timer;
    timer.start();
    ::kill(pid_t(p.processId()), signal);
    p.waitForFinished(30000);
    return timer.elapsed();
}

// What main() does, in a test child: returns the loop's result once the
// main form is deleted.
int runAsTheProgram()
{
    Application& app = *Application::instance();
    termination::closeOnSignals(app);
    Form* principal = crearVentanaPrincipal();
    app.MainForm = principal;
    principal->show();
    const int result = app.exec();
    delete principal;
    return result;
}

// Prints `line` once `ready` holds, polled on the message loop.
void announceWhen(std::function<bool()> ready, const char* line)
{
    auto* poll = new QTimer(Application::instance());
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, ready, line] {
        if (!ready()) return;
        poll->stop();
        std::printf("%s\n", line);
        std::fflush(stdout);
    });
    poll->start();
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
    // Takes the waiting connection and closes it: the client's call fails.
    void dropConnection()
    {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c >= 0) ::close(c);
    }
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

    // Starts this program's test function `function` as a child, waits for
    // it to print `ready`, sends the signal and checks how the child ended;
    // returns its output.
    QString signalChild(const char* function, const char* ready, int signal, QProcess::ExitStatus status,
                        int code)
    {
        QProcess p;
        QProcessEnvironment env = childEnvironment();
        env.insert(kChildVariable, "1");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QCoreApplication::applicationFilePath(), {function});
        if (!p.waitForStarted()) return QStringLiteral("not started");
        QByteArray output;
        QElapsedTimer waited;
        waited.start();
        while (!output.contains(ready) && p.state() == QProcess::Running && waited.elapsed() < 30000) {
            p.waitForReadyRead(100);
            output += p.readAll();
        }
        [&] { QVERIFY2(output.contains(ready), output.constData()); }();
        signalAndWait(p, signal);
        output += p.readAll();
        [&] {
            QVERIFY2(p.state() == QProcess::NotRunning, output.constData());
            QVERIFY2(p.exitStatus() == status && p.exitCode() == code,
                     qPrintable(QStringLiteral("status %1, code %2\n").arg(p.exitStatus()).arg(p.exitCode())
                                + QString::fromLocal8Bit(output)));
        }();
        return QString::fromLocal8Bit(output);
    }

private slots:
    void initTestCase()
    {
        // A fixture that cannot be built fails the test program's tests, not the program.
        try {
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
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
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
        signalAndWait(p, signal);
        // Closed as "Cancelar" closes it: a normal end.
        QCOMPARE(p.state(), QProcess::NotRunning);
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(!folder->exists("ERRORES.TXT"));
    }

    // The access dialog is shown modally: the signal ends it and the program.
    void accessDialogShown()
    {
        if (isChild()) QSKIP("parent only");
        folder->removeFile("ERRORES.TXT");
        const QString output = signalChild("accessChild", "dialog up", SIGTERM, QProcess::NormalExit, 0);
        QVERIFY2(output.contains("PASS   : SignalsTest::accessChild()"), qPrintable(output));
        QVERIFY(!folder->exists("ERRORES.TXT"));
    }

    void accessChild()
    {
        if (!isChild()) QSKIP("child only");
        announceWhen([] { return faccesokvarel && faccesokvarel->isVisible()
                                 && QApplication::activeModalWidget() == faccesokvarel; },
                     "dialog up");
        QCOMPARE(runAsTheProgram(), 0);
        QVERIFY(termination::requested());
    }

    // A signal while the login connects: the connect then fails (the server
    // drops it) and the program ends normally, with no error logged or shown
    // for the cancelled connect.
    void loginConnecting()
    {
        if (isChild()) QSKIP("parent only");
        folder->removeFile("ERRORES.TXT");
        auto silent = std::make_unique<SilentPort>();
        QProcess p;
        QProcessEnvironment env = childEnvironment();
        env.insert(kChildVariable, QStringLiteral("localhost/%1:/nada").arg(silent->port()));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QCoreApplication::applicationFilePath(), {"loginChild"});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(silent->connected(), 20000);
        QCOMPARE(p.state(), QProcess::Running);
        ::kill(pid_t(p.processId()), SIGTERM);
        QTest::qWait(50);
        silent->dropConnection();
        p.waitForFinished(30000);
        const QString output = QString::fromLocal8Bit(p.readAll());
        QVERIFY2(p.state() == QProcess::NotRunning, qPrintable(output));
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains("PASS   : SignalsTest::loginChild()"), qPrintable(output));
        QVERIFY2(!folder->exists("ERRORES.TXT"), folder->readFile("ERRORES.TXT").constData());
    }

    void loginChild()
    {
        if (!isChild()) QSKIP("child only");
        const QString entry = qEnvironmentVariable(kChildVariable);
        auto* poll = new QTimer(Application::instance());
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, entry] {
            Tfaccesokvarel* d = faccesokvarel;
            if (!d || !d->isVisible()) return;
            poll->stop();
            d->Servidor->setEditText(entry);
            d->Tusua->setText("sysdba");
            d->TClave->setText("x");
            guarded(d, [d] { d->SpeedButton1Click(d); });
        });
        poll->start();
        QList<Dialogs::Shown> shown;
        Dialogs::setObserver([&](const Dialogs::Shown& s) { shown.append(s); });
        QCOMPARE(runAsTheProgram(), 0);
        QVERIFY2(shown.isEmpty(), qPrintable(shown.value(0).text));
    }

    // Closing that takes longer than a stuck call may (detaching from a slow
    // server, the engine's shutdown) runs to its end: a normal exit.
    void slowTeardown()
    {
        if (isChild()) QSKIP("parent only");
        const QString output = signalChild("teardownChild", "shown", SIGINT, QProcess::NormalExit, 0);
        QVERIFY2(output.contains("teardown done"), qPrintable(output));
    }

    void teardownChild()
    {
        if (!isChild()) QSKIP("child only");
        Application& app = *Application::instance();
        termination::closeOnSignals(app);
        auto* form = new Form;
        app.MainForm = form;
        announceWhen([form] { return form->isVisible(); }, "shown");
        form->show();
        QCOMPARE(app.exec(), 0);
        delete form;
        QThread::msleep(3000);
        std::printf("teardown done\n");
        std::fflush(stdout);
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
        QCOMPARE(p.state(), QProcess::NotRunning);
        QVERIFY2(took < 10000, qPrintable(QString::number(took)));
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
        signalAndWait(child, SIGTERM);
        const QString output = QString::fromLocal8Bit(child.readAll());
        QVERIFY2(child.state() == QProcess::NotRunning, qPrintable(output));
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
