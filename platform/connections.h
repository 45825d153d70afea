#pragma once
// Database connections of the two kinds the windows use: the general-database
// connection with its explicit transactions, and the company-database
// connection, which runs every statement in a read-committed transaction of
// its own. Both are configured through named parameter entries and switched
// on and off; switching one off closes the datasets open on it.
#include "platform/fbclient.h"
#include "platform/params.h"

#include <QObject>
#include <QString>
#include <memory>

class DataSet;
class IbTransaction;

class DbConnection : public QObject {
    Q_OBJECT
public:
    DbConnection(QObject* owner, const QString& name);
    ~DbConnection() override;

    // A connection whose link the client reported broken is off: switching
    // it on again attaches anew.
    bool Connected() const { return attachment_ && !attachment_->lost(); }
    // Switching on raises EDatabaseError with the client's text when the
    // database cannot be reached or the credentials are refused.
    void Open();
    // Never raises: a dead link is dropped quietly.
    void Close();
    void setConnected(bool on) { on ? Open() : Close(); }

    bool LoginPrompt = false;
    int SQLDialect = 3;

    fb::Attachment* attachment() const { return attachment_.get(); }
    // The settings an attachment of this connection is made with.
    fb::ConnectOptions options() const { return connectOptions(); }

    // Datasets report here while they are open, so that Close() closes them.
    void datasetOpened(DataSet* dataSet);
    void datasetClosed(DataSet* dataSet);

    // The transaction a statement runs in when its dataset names none.
    virtual fb::Transaction& statementTransaction() = 0;

protected:
    virtual fb::ConnectOptions connectOptions() const = 0;
    virtual void afterConnect() {}
    virtual void beforeDisconnect() {}

private:
    std::unique_ptr<fb::Attachment> attachment_;
    QList<DataSet*> open_;
};

// General-database connection: a database name and the entries "User_Name"
// and "password". The client library is loaded when the first one is made.
class IbDatabase : public DbConnection {
    Q_OBJECT
public:
    IbDatabase(QObject* owner, const QString& name);
    ~IbDatabase() override;

    QByteArray DatabaseName() const { return databaseName_; }
    // Accepted only while the connection is off.
    void setDatabaseName(const QByteArray& name);

    ParamList Params;
    IbTransaction* DefaultTransaction = nullptr;
    int IdleTimer = 0;

    fb::Transaction& statementTransaction() override;

    void transactionAdded(IbTransaction* t) { transactions_.append(t); }
    void transactionRemoved(IbTransaction* t) { transactions_.removeAll(t); }

protected:
    fb::ConnectOptions connectOptions() const override;
    void beforeDisconnect() override;

private:
    QByteArray databaseName_;
    QList<IbTransaction*> transactions_;
};

class IbTransaction : public QObject {
    Q_OBJECT
public:
    enum AutoStopAction { saNone, saRollback, saCommit };

    IbTransaction(QObject* owner, const QString& name, IbDatabase* database);
    ~IbTransaction() override;

    IbDatabase* DefaultDatabase() const { return database_; }
    bool Active() const { return transaction_ != nullptr; }
    void StartTransaction();
    void Commit();
    void Rollback();
    AutoStopAction AutoStop = saNone;

    fb::Transaction& handle();
    // Ends the transaction without raising (the connection is closing).
    void forget();
    // The database is going away before the transaction.
    void databaseDestroyed() { forget(); database_ = nullptr; }

private:
    IbDatabase* database_;
    std::unique_ptr<fb::Transaction> transaction_;
};

// Company-database connection, configured only through its parameter entries
// ("Database", "User_Name", "password", "ServerCharSet", "SQLDialect", ...).
class SqlConnection : public DbConnection {
    Q_OBJECT
public:
    SqlConnection(QObject* owner, const QString& name);
    ~SqlConnection() override;

    QString DriverName;
    QString LibraryName;
    QString GetDriverFunc;
    QString VendorLib;
    ParamList Params;

    fb::Transaction& statementTransaction() override;

protected:
    fb::ConnectOptions connectOptions() const override;
    void afterConnect() override;
    void beforeDisconnect() override;

private:
    std::unique_ptr<fb::Transaction> transaction_;
};
