/*
 * Test support that runs a private Firebird server on a free loopback port and drives isql-fb
 * against it. The constructor builds a server root in a temporary folder from links to, and copies
 * of, the installed engine. It then creates the security database with the embedded engine and a
 * random SYSDBA password. Next it starts the server, trying a new port when another process holds
 * the chosen one. Each execute, query or createDatabase call writes a script that connects to
 * serverEntry and runs it through isql-fb. The embedded helpers open a file path directly, and
 * executeWriting uses an open client attachment.
 */
#include "firebirdserver.h"

#include "platform/fbclient.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>

#include <fstream>
#include <stdexcept>
#include <string>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The embedded engine's lock files go to a folder of this test program's
// own, shared with the processes it starts (they inherit the variable),
// instead of the machine's shared folder, which only its owner may use.
const bool privateLockFolder = [] {
    // A FIREBIRD_LOCK that is already set is left as it is.
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK")) return false;
    // The folder is static, so it lasts, and is removed, with the program.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tessomar-lock-XXXXXX"));
    if (!folder.isValid()) return false;
    // Child processes inherit the variable, because clientEnvironment starts from the system
    // environment.
    qputenv("FIREBIRD_LOCK", QFile::encodeName(folder.path()));
    return true;
}();

const QString kInstalledRoot = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0");
const QString kServerBinary = QStringLiteral("/usr/sbin/firebird");
const QString kIsql = QStringLiteral("isql-fb");
// isql gets one minute per script, and each start attempt gets ten seconds to listen.
constexpr int kIsqlTimeoutMs = 60000;
constexpr int kStartTimeoutMs = 10000;
constexpr int kStartAttempts = 5;

[[noreturn]] void fail(const QString& message)
{
    // The message is carried as local 8-bit text in std::runtime_error.
    throw std::runtime_error(message.toLocal8Bit().toStdString());
}

// Children die with the test program, even when it crashes.
void dieWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// The server also gets a session of its own: in the test program's process
// group it often ignores SIGTERM, in its own session only rarely.
void serverChildSetup()
{
    ::setsid();
    dieWithParent();
}

QString quoted(const QString& text)
{
    QString inner = text;
    // Single quotes are doubled, as in SQL string literals: it's becomes 'it''s'.
    inner.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

// The statements as bytes, the last one ended by ';'.
QByteArray statements(const QString& sql)
{
    // The text becomes Latin-1, where characters outside it turn into '?'. SELECT 1 becomes
    // "SELECT 1;\n", and empty text gives only the newline.
    QByteArray bytes = sql.toLatin1().trimmed();
    if (!bytes.isEmpty() && !bytes.endsWith(';'))
        bytes += ';';
    return bytes + '\n';
}

QByteArray readSchema(const QString& schemaFile)
{
    QFile file(schemaFilePath(schemaFile));
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read schema file %1").arg(file.fileName()));
    return file.readAll();
}

struct IsqlRun {
    int exitCode = 0;
    QByteArray out;
    QByteArray err;

    // A run fails on either sign, so an error reported only in the error output still counts as a
    // failure.
    bool failed() const { return exitCode != 0 || err.contains("Statement failed"); }
    QString text() const { return QString::fromLatin1(out + err); }
};

// Runs isql-fb on a script file (it may hold a password: the file is
// private to the user and removed at once).
IsqlRun runIsql(const QByteArray& script, const QStringList& options,
                const QProcessEnvironment& env, const QString& scriptDir)
{
    QTemporaryFile file(scriptDir + QStringLiteral("/isql-XXXXXX.sql"));
    // flush() makes isql read the whole script. The file exists until this function returns.
    if (!file.open() || file.write(script) != script.size() || !file.flush())
        fail(QStringLiteral("cannot write isql script in %1").arg(scriptDir));
    QProcess isql;
    isql.setProcessEnvironment(env);
    // isql dies with the test program.
    isql.setChildProcessModifier(dieWithParent);
    isql.start(kIsql, QStringList{QStringLiteral("-q")} + options
                          + QStringList{QStringLiteral("-i"), file.fileName()});
    if (!isql.waitForStarted())
        fail(QStringLiteral("cannot start %1: %2").arg(kIsql, isql.errorString()));
    // Closing standard input means isql never waits for input from the test program.
    isql.closeWriteChannel();
    // A run that overruns is killed and waited for before the failure is raised.
    if (!isql.waitForFinished(kIsqlTimeoutMs)) {
        isql.kill();
        isql.waitForFinished();
        fail(QStringLiteral("%1 did not finish in time").arg(kIsql));
    }
    IsqlRun run;
    // A crash counts as exit code -1, which failed() treats as a failure.
    run.exitCode = isql.exitStatus() == QProcess::NormalExit ? isql.exitCode() : -1;
    run.out = isql.readAllStandardOutput();
    run.err = isql.readAllStandardError();
    return run;
}

IsqlRun runChecked(const QByteArray& script, const QStringList& options,
                   const QProcessEnvironment& env, const QString& scriptDir)
{
    IsqlRun run = runIsql(script, options, env, scriptDir);
    if (run.failed())
        fail(QStringLiteral("isql failed (exit code %1):\n%2").arg(run.exitCode).arg(run.text()));
    return run;
}

QProcessEnvironment clientEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Credentials in the test machine's environment never reach isql; each script names its own
    // user.
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    return env;
}

bool makeParent(const QString& path)
{
    return QDir().mkpath(QFileInfo(path).absolutePath());
}

QString randomPassword()
{
    // The alphabet leaves out I, O, l, 0 and 1.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString password;
    for (int i = 0; i < 20; ++i)
        password += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    return password;
}

// Binds the port (0: any) on a loopback address of the family; returns the
// bound port, 0 when the port is taken, -1 when the family is unavailable.
int bindLoopback(int family, int port)
{
    const int fd = ::socket(family, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    int result = 0;
    if (family == AF_INET) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        // For port 0, getsockname reads back the port the system chose.
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            result = ntohs(address.sin_port);
    } else {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        address.sin6_port = htons(port);
        // Binds only the port asked for. EADDRINUSE and other errors leave result at 0, meaning
        // taken.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            result = port;
        else if (errno == EADDRNOTAVAIL || errno == EAFNOSUPPORT)
            result = -1;
    }
    ::close(fd);
    return result;
}

// A port free on 127.0.0.1 and on ::1 ("localhost" may resolve to either).
int pickFreePort()
{
    for (int i = 0; i < 20; ++i) {
        const int port = bindLoopback(AF_INET, 0);
        // The port is accepted when ::1 also has it free, or when there is no IPv6 at all (-1).
        // Only 0, taken, rejects it.
        if (port > 0 && bindLoopback(AF_INET6, port) != 0)
            return port;
    }
    // Reached after 20 ports that were taken on ::1.
    fail(QStringLiteral("no free loopback port"));
}

// The sockets listening on 127.0.0.1:port, as /proc/<pid>/fd names them.
QList<QByteArray> listeningSockets(int port)
{
    // Files of /proc report size 0: read them as streams.
    std::ifstream table("/proc/net/tcp");
    const QByteArray local = QStringLiteral("0100007F:%1").arg(port, 4, 16, QLatin1Char('0')).toUpper().toLatin1();
    QList<QByteArray> sockets;
    for (std::string line; std::getline(table, line);) {
        const QList<QByteArray> fields = QByteArray::fromStdString(line).simplified().split(' ');
        // Field 1 is the local address, field 3 the state (0A is listening) and field 9 the inode.
        // The header line and short lines are skipped.
        if (fields.size() > 9 && fields[1] == local && fields[3] == "0A")
            sockets.append("socket:[" + fields[9] + "]");
    }
    return sockets;
}

// Whether the process holds one of the sockets.
bool holdsSocket(qint64 pid, const QList<QByteArray>& sockets)
{
    const QByteArray fdDir = "/proc/" + QByteArray::number(pid) + "/fd/";
    DIR* fds = ::opendir(fdDir.constData());
    // A process whose fd folder cannot be opened counts as holding none of the sockets.
    if (!fds)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(fds)) {
        char target[64];
        // readlink writes no NUL, so the returned length bounds the text. The entries . and ..
        // fail readlink and are skipped.
        const ssize_t length = ::readlink((fdDir + entry->d_name).constData(), target, sizeof target);
        if (length > 0 && sockets.contains(QByteArray(target, int(length)))) {
            found = true;
            break;
        }
    }
    ::closedir(fds);
    return found;
}

} // namespace

QString schemaFilePath(const QString& schemaFile)
{
    if (QFileInfo(schemaFile).isAbsolute())
        return schemaFile;
    // A relative name resolves under the schema folder that was set at build time.
    return QStringLiteral(TESSOMAR_SCHEMA_DIR) + QLatin1Char('/') + schemaFile;
}

FirebirdServer::FirebirdServer()
    : password_(randomPassword())
{
    if (!dir_.isValid())
        fail(QStringLiteral("cannot create a temporary folder: %1").arg(dir_.errorString()));
    root_ = dir_.filePath(QStringLiteral("firebird"));
    const QDir dir;
    if (!dir.mkpath(root_ + QStringLiteral("/lock")) || !dir.mkpath(root_ + QStringLiteral("/db"))
        || !dir.mkpath(dataRoot()))
        fail(QStringLiteral("cannot create folders in %1").arg(dir_.path()));
    // Symbolic links to the installed tree let the root serve as a Firebird installation without
    // copying it.
    for (const char* name : {"UDF", "lib", "plugins", "plugins.conf", "firebird.msg", "include"}) {
        const QString entry = QString::fromLatin1(name);
        if (!QFile::link(kInstalledRoot + QLatin1Char('/') + entry, root_ + QLatin1Char('/') + entry))
            fail(QStringLiteral("cannot link %1 into %2").arg(entry, root_));
    }
    // The character sets' module is copied: linked, it loads but the
    // server then knows none of its character sets.
    if (!dir.mkpath(root_ + QStringLiteral("/intl")))
        fail(QStringLiteral("cannot create %1/intl").arg(root_));
    for (const char* name : {"intl/libfbintl.so", "intl/fbintl.conf"}) {
        const QString entry = QString::fromLatin1(name);
        if (!QFile::copy(kInstalledRoot + QLatin1Char('/') + entry, root_ + QLatin1Char('/') + entry))
            fail(QStringLiteral("cannot copy %1 into %2").arg(entry, root_));
    }
    QFile databases(root_ + QStringLiteral("/databases.conf"));
    // The alias points security.db at this root's own security database.
    if (!databases.open(QIODevice::WriteOnly)
        || databases.write(QStringLiteral("security.db = %1/db/security3.fdb\n").arg(root_).toLocal8Bit()) < 0)
        fail(QStringLiteral("cannot write %1").arg(databases.fileName()));
    databases.close();

    // The configuration is written before the security database is made, and again with a new port
    // after each failed start.
    port_ = pickFreePort();
    writeConfig();
    createSecurityDatabase();
    for (int attempt = 1; attempt <= kStartAttempts; ++attempt) {
        if (startOnce())
            return;
        port_ = pickFreePort();
        writeConfig();
    }
    fail(QStringLiteral("firebird: every chosen port was taken by another process"));
}

FirebirdServer::~FirebirdServer()
{
    stop();
}

void FirebirdServer::writeConfig()
{
    QFile conf(root_ + QStringLiteral("/firebird.conf"));
    // IpcName holds the port and this process's id, so it differs for each test program and each
    // port.
    const QString text = QStringLiteral(
        "RemoteServicePort = %1\n"
        "RemoteBindAddress = 127.0.0.1\n"
        "SecurityDatabase = %2/db/security3.fdb\n"
        "IpcName = tessomar_%1_%3\n"
        "ServerMode = Super\n"
        "UdfAccess = None\n")
        .arg(port_).arg(root_).arg(::getpid());
    if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate) || conf.write(text.toLocal8Bit()) < 0)
        fail(QStringLiteral("cannot write %1").arg(conf.fileName()));
}

static QProcessEnvironment serverEnvironment(const QString& root)
{
    QProcessEnvironment env = clientEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), root);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), root + QStringLiteral("/lock"));
    return env;
}

// The security database and its SYSDBA, made with the embedded engine.
void FirebirdServer::createSecurityDatabase()
{
    const QString security = quoted(root_ + QStringLiteral("/db/security3.fdb"));
    const QByteArray script = QStringLiteral(
        "CREATE DATABASE %1 USER 'SYSDBA';\n"
        "COMMIT;\n"
        "CONNECT %1 USER 'SYSDBA';\n"
        "CREATE USER SYSDBA PASSWORD %2;\n"
        "COMMIT;\n")
        .arg(security, quoted(password_)).toLatin1();
    // The embedded engine runs with FIREBIRD set to the root before any server exists. -b stops
    // the script at its first error.
    runChecked(script, {QStringLiteral("-b")}, serverEnvironment(root_), dir_.path());
}

bool FirebirdServer::startOnce()
{
    // Each attempt gets a new QProcess; the previous one, already stopped, is destroyed here.
    process_ = std::make_unique<QProcess>();
    process_->setProcessEnvironment(serverEnvironment(root_));
    // Channels are merged, so the output read on a failure includes the server's error messages.
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->setChildProcessModifier(serverChildSetup);
    // The port comes from firebird.conf: with -p the server ignores
    // RemoteBindAddress and listens on every address.
    process_->start(kServerBinary, {QStringLiteral("-e"), root_,
                                    QStringLiteral("-el"), root_ + QStringLiteral("/lock")});
    if (!process_->waitForStarted())
        fail(QStringLiteral("cannot start %1: %2").arg(kServerBinary, process_->errorString()));

    const qint64 pid = process_->processId();
    int othersListening = 0;
    // The process is polled every 10 ms until kStartTimeoutMs runs out.
    for (int waited = 0; waited < kStartTimeoutMs; waited += 10) {
        // An exit during start fails at once and reports the server's output.
        if (process_->state() == QProcess::NotRunning || process_->waitForFinished(0)) {
            const QString output = QString::fromLocal8Bit(process_->readAll());
            fail(QStringLiteral("firebird exited at start (exit code %1):\n%2")
                     .arg(process_->exitCode()).arg(output));
        }
        // Listening: connections are accepted from now on. No probe
        // connection is made: the server would keep serving it.
        const QList<QByteArray> sockets = listeningSockets(port_);
        if (!sockets.isEmpty()) {
            // The sockets belong to this server's process, so it has started.
            if (holdsSocket(pid, sockets))
                return true;
            // Another process has held the port for over 100 polls, about one second. The server
            // is stopped so the constructor can try another port.
            if (++othersListening > 100) {   // another process holds the port
                stop();
                return false;
            }
        }
        QThread::msleep(10);
    }
    const QString output = QString::fromLocal8Bit(process_->readAll());
    stop();
    fail(QStringLiteral("firebird did not accept connections on port %1 within %2 ms:\n%3")
             .arg(port_).arg(kStartTimeoutMs).arg(output));
}

void FirebirdServer::stop()
{
    // Does nothing when the server never started or has already ended, so stop() after kill() or a
    // second stop() has no effect.
    if (!process_ || process_->state() == QProcess::NotRunning)
        return;
    // The server now and then ignores SIGTERM (a shutdown race of its own):
    // a clean stop takes a few milliseconds, so it gets one second.
    process_->terminate();
    if (!process_->waitForFinished(1000)) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

void FirebirdServer::kill()
{
    if (!process_ || process_->state() == QProcess::NotRunning)
        return;
    // No SIGTERM is sent, so the server gets no chance to shut down.
    process_->kill();
    process_->waitForFinished(5000);
}

void FirebirdServer::restart()
{
    kill();
    // The server restarts on the same port and configuration, since serverEntry results already
    // handed out name this port. A port taken meanwhile fails instead.
    if (!startOnce())
        fail(QStringLiteral("firebird: port %1 was taken while the server was down").arg(port_));
}

qint64 FirebirdServer::pid() const
{
    // Returns 0 when no process was ever started.
    return process_ ? process_->processId() : 0;
}

QString FirebirdServer::dataRoot() const
{
    return dir_.filePath(QStringLiteral("data"));
}

QString FirebirdServer::serverEntry(const QString& root) const
{
    // The host/port:path form: port 3050 and /tmp/x.fdb give localhost/3050:/tmp/x.fdb.
    return QStringLiteral("localhost/%1:").arg(port_) + root;
}

QString FirebirdServer::remoteName(const QString& localPath) const
{
    return serverEntry(localPath);
}

QByteArray FirebirdServer::connectLine(const QString& localDbPath) const
{
    return QStringLiteral("CONNECT %1 USER 'SYSDBA' PASSWORD %2;\n")
        .arg(quoted(remoteName(localDbPath)), quoted(password_)).toLatin1();
}

QString FirebirdServer::createGeneral(const QString& root)
{
    return createDatabase(root + QStringLiteral("/datos/general.fdb"), QStringLiteral("general.sql"));
}

QString FirebirdServer::createCompany(const QString& root, const QString& code)
{
    return createDatabase(root + QStringLiteral("/datos/") + code + QStringLiteral("/norvale.fdb"),
                          QStringLiteral("company.sql"));
}

QString FirebirdServer::createDatabase(const QString& localPath, const QString& schemaFile)
{
    if (!makeParent(localPath))
        fail(QStringLiteral("cannot create the folder of %1").arg(localPath));
    // Dialect 3 and character set NONE. The schema text is appended unchanged and committed at the
    // end.
    const QByteArray script =
        QStringLiteral("SET SQL DIALECT 3;\nCREATE DATABASE %1 USER 'SYSDBA' PASSWORD %2 DEFAULT CHARACTER SET NONE;\n")
            .arg(quoted(remoteName(localPath)), quoted(password_)).toLatin1()
        + readSchema(schemaFile) + "\nCOMMIT;\n";
    // DDL in one transaction: far fewer synchronous writes.
    runChecked(script, {QStringLiteral("-b"), QStringLiteral("-n")}, serverEnvironment(root_), dir_.path());
    return localPath;
}

void FirebirdServer::execute(const QString& localDbPath, const QString& sql)
{
    // All statements run in one transaction committed at the end; any failing statement fails the
    // run.
    runChecked(connectLine(localDbPath) + statements(sql) + "COMMIT;\n", {QStringLiteral("-b")},
               serverEnvironment(root_), dir_.path());
}

QString FirebirdServer::query(const QString& localDbPath, const QString& sql)
{
    // With headings off, the output holds only the result values.
    const IsqlRun run = runChecked(connectLine(localDbPath) + "SET HEADING OFF;\n" + statements(sql),
                                   {QStringLiteral("-b")}, serverEnvironment(root_), dir_.path());
    return QString::fromLatin1(run.out);
}

QString createEmbeddedDatabase(const QString& localPath, const QString& schemaFile)
{
    if (!makeParent(localPath))
        fail(QStringLiteral("cannot create the folder of %1").arg(localPath));
    // Embedded engine: the file path is opened directly, with no server and no password.
    const QByteArray script =
        QStringLiteral("SET SQL DIALECT 3;\nCREATE DATABASE %1 USER 'SYSDBA' DEFAULT CHARACTER SET NONE;\n")
            .arg(quoted(localPath)).toLatin1()
        + readSchema(schemaFile) + "\nCOMMIT;\n";
    runChecked(script, {QStringLiteral("-b"), QStringLiteral("-n")}, clientEnvironment(), QDir::tempPath());
    return localPath;
}

QString executeEmbedded(const QString& localPath, const QString& sql)
{
    const QByteArray script = QStringLiteral("CONNECT %1 USER 'SYSDBA';\n").arg(quoted(localPath)).toLatin1()
        + statements(sql) + "COMMIT;\n";
    return QString::fromLatin1(runChecked(script, {QStringLiteral("-b")}, clientEnvironment(), QDir::tempPath()).out);
}

QString isqlOutput(const QString& script)
{
    // The result is not checked: the caller gets output and errors together, even when the run
    // fails.
    return runIsql(statements(script), {}, clientEnvironment(), QDir::tempPath()).text();
}

int boundLoopbackSocket(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 lets the system choose the port. If binding fails, a socket already made is closed
    // before the throw.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot bind a loopback port");
    }
    port = ntohs(address.sin_port);
    // The socket is bound but never listens, so connections to the port are refused while it stays
    // open.
    return fd;
}

ClosedPort::ClosedPort()
{
    socket_ = boundLoopbackSocket(port_);
}

ClosedPort::~ClosedPort()
{
    // The port stays bound until the object is destroyed.
    if (socket_ >= 0) ::close(socket_);
}

void executeWriting(fb::Attachment& attachment, const QByteArray& sql)
{
    using namespace Firebird;
    // A transaction that writes, reads committed record versions and waits on locks.
    static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                        isc_tpb_rec_version, isc_tpb_wait};
    // A fresh status object, disposed on every way out of this function.
    IStatus* status = fb::Library::instance().master()->getStatus();
    CheckStatusWrapper st(status);
    auto check = [&] {
        if (!(st.getState() & IStatus::STATE_ERRORS)) return;
        const QString text = fb::statusText(status);
        status->dispose();
        throw std::runtime_error(text.toStdString());
    };
    ITransaction* tr = attachment.handle()->startTransaction(&st, sizeof tpb, tpb);
    check();
    // The statement runs in the attachment's dialect, with no input or output messages.
    attachment.handle()->execute(&st, tr, unsigned(sql.size()), sql.constData(), unsigned(attachment.dialect()),
                                 nullptr, nullptr, nullptr, nullptr);
    // The error text is taken first. The rollback then uses a second status, so it cannot
    // overwrite the first error.
    if (st.getState() & IStatus::STATE_ERRORS) {
        const QString text = fb::statusText(status);
        CheckStatusWrapper st2(fb::Library::instance().master()->getStatus());
        tr->rollback(&st2);
        status->dispose();
        throw std::runtime_error(text.toStdString());
    }
    // The commit's error, if any, is thrown by check().
    tr->commit(&st);
    check();
    status->dispose();
}
