/*
 * Carries the connection lifecycle shared by both kinds. Open attaches with the subclass's
 * connectOptions and then runs afterConnect; Close closes the registered datasets, runs
 * beforeDisconnect and detaches. IbDatabase tracks the IbTransaction objects that register with it
 * and ends them before detaching; a statement with no transaction of its own uses
 * DefaultTransaction, which is started on demand. SqlConnection owns one transaction, made right
 * after attaching and committed before detaching, and opens itself when a statement needs it.
 */
#include "platform/connections.h"
#include "platform/datasets.h"
#include "platform/exceptions.h"

DbConnection::DbConnection(QObject* owner, const QString& name)
    : QObject(owner)
{
    setObjectName(name);
}

DbConnection::~DbConnection()
{
    // Exceptions from Close are swallowed here, because one escaping a destructor would end the
    // program.
    try {
        Close();
    } catch (...) {
    }
}

void DbConnection::Open()
{
    if (Connected()) return;
    // A lost link still has an attachment object, so Close discards it before a new attachment is
    // made.
    Close();   // a lost link goes first
    attachment_ = std::make_unique<fb::Attachment>(connectOptions());
    // If afterConnect fails, the new attachment is dropped so the connection does not stay half
    // on.
    try {
        afterConnect();
    } catch (...) {
        attachment_.reset();
        throw;
    }
}

void DbConnection::Close()
{
    if (!attachment_) return;
    // The loop runs over a copy, because a closing dataset can report through datasetClosed, which
    // edits open_.
    const QList<DataSet*> open = open_;
    for (DataSet* ds : open) ds->Close();
    open_.clear();
    beforeDisconnect();
    // The attachment is moved out first, so the connection is off even when detach fails.
    std::unique_ptr<fb::Attachment> a = std::move(attachment_);
    try {
        a->detach();
    } catch (const EDatabaseError&) {
        // The link may already be broken; the connection is off either way.
    }
}

void DbConnection::datasetOpened(DataSet* dataSet)
{
    // Duplicates are ignored, so a dataset opened twice is closed once.
    if (!open_.contains(dataSet)) open_.append(dataSet);
}

void DbConnection::datasetClosed(DataSet* dataSet) { open_.removeAll(dataSet); }

// ---------------------------------------------------------------------------

IbDatabase::IbDatabase(QObject* owner, const QString& name)
    : DbConnection(owner, name)
{
    fb::Library::instance();
}

IbDatabase::~IbDatabase()
{
    try {
        Close();
    } catch (...) {
    }
    // Each remaining transaction ends and drops its pointer to this database, so its own
    // destructor does not call back into a destroyed object.
    for (IbTransaction* t : transactions_) t->databaseDestroyed();
    transactions_.clear();
}

void IbDatabase::setDatabaseName(const QByteArray& name)
{
    // Setting the same name while connected is allowed; only a change is refused.
    if (Connected() && name != databaseName_)
        throw EDatabaseError(QStringLiteral("%1: Cannot change the database name while connected").arg(objectName()));
    databaseName_ = name;
}

fb::ConnectOptions IbDatabase::connectOptions() const
{
    fb::ConnectOptions o;
    o.database = databaseName_;
    o.user = Params.value("user_name");
    o.password = Params.value("password");
    o.dialect = SQLDialect;
    return o;
}

void IbDatabase::beforeDisconnect()
{
    for (IbTransaction* t : transactions_) t->forget();
}

fb::Transaction& IbDatabase::statementTransaction()
{
    if (!DefaultTransaction)
        throw EDatabaseError(QStringLiteral("%1: Transaction not assigned").arg(objectName()));
    // The first statement starts a DefaultTransaction that is not running.
    if (!DefaultTransaction->Active()) DefaultTransaction->StartTransaction();
    return DefaultTransaction->handle();
}

IbTransaction::IbTransaction(QObject* owner, const QString& name, IbDatabase* database)
    : QObject(owner), database_(database)
{
    setObjectName(name);
    if (database_) database_->transactionAdded(this);
}

IbTransaction::~IbTransaction()
{
    forget();
    if (database_) database_->transactionRemoved(this);
}

void IbTransaction::StartTransaction()
{
    if (Active())
        throw EDatabaseError(QStringLiteral("%1: Transaction is active").arg(objectName()));
    if (!database_ || !database_->Connected())
        throw EDatabaseError(QStringLiteral("%1: Database not open").arg(objectName()));
    // Close forgets the transaction before detaching, so after a reconnect handle() starts a new
    // one on the new attachment.
    transaction_ = std::make_unique<fb::Transaction>(*database_->attachment());
}

void IbTransaction::Commit()
{
    if (!Active()) throw EDatabaseError(QStringLiteral("%1: Transaction is not active").arg(objectName()));
    transaction_->commit();
    transaction_.reset();
}

void IbTransaction::Rollback()
{
    if (!Active()) throw EDatabaseError(QStringLiteral("%1: Transaction is not active").arg(objectName()));
    transaction_->rollback();
    transaction_.reset();
}

fb::Transaction& IbTransaction::handle()
{
    // Unlike Commit and Rollback, which raise when inactive, handle() starts the transaction.
    if (!Active()) StartTransaction();
    return *transaction_;
}

// Commits rather than rolling back and ignores a client error, then clears the handle so Active()
// is false.
void IbTransaction::forget()
{
    if (!transaction_) return;
    try {
        transaction_->commit();
    } catch (const EDatabaseError&) {
    }
    transaction_.reset();
}

// ---------------------------------------------------------------------------

SqlConnection::SqlConnection(QObject* owner, const QString& name)
    : DbConnection(owner, name)
{
}

SqlConnection::~SqlConnection()
{
    try {
        Close();
    } catch (...) {
    }
}

fb::ConnectOptions SqlConnection::connectOptions() const
{
    fb::ConnectOptions o;
    o.database = Params.value("Database");
    o.user = Params.value("User_Name");
    o.password = Params.value("password");
    o.charSet = Params.value("ServerCharSet");
    bool ok = false;
    // A SQLDialect entry that is absent or not a number falls back to the SQLDialect field.
    const int dialect = Params.value("SQLDialect").toInt(&ok);
    o.dialect = ok ? dialect : SQLDialect;
    return o;
}

void SqlConnection::afterConnect()
{
    transaction_ = std::make_unique<fb::Transaction>(*attachment());
}

void SqlConnection::beforeDisconnect()
{
    if (!transaction_) return;
    try {
        transaction_->commit();
    } catch (const EDatabaseError&) {
    }
    transaction_.reset();
}

fb::Transaction& SqlConnection::statementTransaction()
{
    // Open creates transaction_ through afterConnect, so the dereference has a transaction once a
    // reconnect succeeds.
    if (!Connected()) Open();
    return *transaction_;
}
