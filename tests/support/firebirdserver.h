#pragma once
// Real Firebird databases for tests.
//
// FirebirdServer runs a private Firebird 3 server (the installed
// /usr/sbin/firebird) on a free loopback port, with its own configuration,
// its own security database and a random SYSDBA password, all inside a
// temporary folder that goes away with the object. Databases are created
// from the SQL files of the schema folder and reached through the server as
// "localhost/<port>:<local path>".
//
// The free functions work with the embedded engine: a database named by a
// plain local path, opened in-process with no password check. A test
// program that links this fixture keeps the engine's lock files in a private
// folder (FIREBIRD_LOCK), which the processes it starts inherit. A database
// file attached through the running server cannot be attached embedded at
// the same time, and the reverse.
//
// SQL is handed over as QString and sent as Latin-1 bytes, so U+00F1 reaches
// the database as the byte 0xF1; output comes back decoded as Latin-1.
// Every failure throws std::runtime_error carrying the tool's output.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class QProcess;

class FirebirdServer {
public:
    // Starts the server and waits until its port accepts connections.
    FirebirdServer();
    // Stops the server (SIGTERM, then SIGKILL) and removes the folder.
    ~FirebirdServer();
    FirebirdServer(const FirebirdServer&) = delete;
    FirebirdServer& operator=(const FirebirdServer&) = delete;

    // Kills the server at once (SIGKILL), as a crash would; its clients'
    // links break.
    void kill();
    // Starts it again on the same port with the same databases.
    void restart();

    int port() const { return port_; }
    qint64 pid() const;
    QString user() const { return QStringLiteral("SYSDBA"); }
    QString password() const { return password_; }

    // A folder of the temporary directory for application data.
    QString dataRoot() const;
    // "localhost/<port>:" + root: a server entry whose database names
    // (entry + "/datos/general.fdb") go through this server.
    QString serverEntry(const QString& root) const;
    // "localhost/<port>:" + localPath.
    QString remoteName(const QString& localPath) const;

    // root/datos/general.fdb from general.sql; returns its local path.
    QString createGeneral(const QString& root);
    // root/datos/<code>/norvale.fdb from company.sql; returns its local path.
    QString createCompany(const QString& root, const QString& code);
    // Any database file from a schema file (name in the schema folder or a path).
    QString createDatabase(const QString& localPath, const QString& schemaFile);

    // Runs statements (each ended by ';') as SYSDBA through this server and
    // commits; throws with isql's output when a statement fails.
    void execute(const QString& localDbPath, const QString& sql);
    // Runs one select; returns isql's output without column headings (one
    // line per row, columns padded with blanks, NULL as <null>).
    QString query(const QString& localDbPath, const QString& sql);

private:
    void writeConfig();
    void createSecurityDatabase();
    bool startOnce();   // false when another process holds the chosen port
    void stop();
    QByteArray connectLine(const QString& localDbPath) const;

    QTemporaryDir dir_;
    QString root_;      // Firebird root with our firebird.conf
    QString password_;
    int port_ = 0;
    std::unique_ptr<QProcess> process_;
};

// Path of a schema file: a name is looked up in the schema folder.
QString schemaFilePath(const QString& schemaFile);

// Creates localPath (and its folders) with the embedded engine from a schema
// file; returns localPath.
QString createEmbeddedDatabase(const QString& localPath, const QString& schemaFile);
// Runs statements on localPath with the embedded engine as SYSDBA and
// commits; returns isql's output (selects included); throws on failure.
QString executeEmbedded(const QString& localPath, const QString& sql);

// Runs an isql script (its own CONNECT included) with this process's client
// settings and returns standard output and standard error together. SQL
// failures do not throw: the text is the result.
QString isqlOutput(const QString& script);

// A TCP socket bound to a free port of 127.0.0.1, not listening; its port
// goes to `port`. Throws when no port can be had.
int boundLoopbackSocket(int& port);

// A loopback port that is bound but never listens, so a connection to it is
// refused; released with the object.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    int port() const { return port_; }
private:
    int socket_ = -1;
    int port_ = 0;
};

namespace fb {
class Attachment;
}

// Runs one statement in a read-write transaction of its own on the
// attachment and commits: the program's own transactions only read.
void executeWriting(fb::Attachment& attachment, const QByteArray& sql);
