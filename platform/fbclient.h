#pragma once
// Thin layer over the Firebird client's object interface. The client library
// is loaded at run time; every failure becomes an EDatabaseError whose
// message is the client library's own text.
#include "platform/value.h"

#include <QByteArray>
#include <QList>
#include <memory>
#include <vector>

namespace Firebird {
class IMaster;
class IUtil;
class IProvider;
class IAttachment;
class ITransaction;
class IStatus;
}

namespace fb {

// The loaded client library. Loading it the first time may throw.
class Library {
public:
    static Library& instance();
    // Name of the library file: TESSOMAR_FBCLIENT, else "libfbclient.so.2".
    static QByteArray fileName();

    Firebird::IMaster* master() const { return master_; }
    Firebird::IUtil* util() const { return util_; }
    Firebird::IProvider* provider() const { return provider_; }

private:
    Library();
    void* handle_ = nullptr;
    Firebird::IMaster* master_ = nullptr;
    Firebird::IUtil* util_ = nullptr;
    Firebird::IProvider* provider_ = nullptr;
};

// Column of a result, as the client describes it.
struct Column {
    enum Type { Text, Varying, Short, Long, Int64, Float, Double, Date, Time, Timestamp, Blob, Boolean, Other };
    QByteArray name;       // alias (the column name as the result names it)
    Type type = Other;
    int scale = 0;         // <= 0 for exact numerics
    int length = 0;        // bytes, for texts
    int subType = 0;
    int charSet = 0;       // character set id, for texts and text blobs
    bool nullable = true;
    bool blobById = false; // a blob column read as its id (Value::BlobId)
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

struct ResultSet {
    QList<Column> columns;
    std::vector<Row> rows;
};

struct ConnectOptions {
    QByteArray database;
    QByteArray user;       // empty: not given
    QByteArray password;   // empty: not given
    QByteArray role;       // empty: not given
    QByteArray charSet = "NONE";
    int dialect = 3;
};

class Transaction;

class Attachment {
public:
    explicit Attachment(const ConnectOptions& options);
    ~Attachment();
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    Firebird::IAttachment* handle() const { return attachment_; }
    int dialect() const { return dialect_; }
    void detach();
    // Whether the client reported the link to the server broken: the
    // attachment is then good for nothing but being dropped.
    bool lost() const { return lost_; }
    void markLost() { lost_ = true; }

private:
    Firebird::IAttachment* attachment_ = nullptr;
    int dialect_ = 3;
    bool lost_ = false;
};

class Transaction {
public:
    // Read-only, read committed, record versions, waiting on locks.
    explicit Transaction(Attachment& attachment);
    // Read only, one snapshot of the database for its whole life.
    struct Snapshot {};
    Transaction(Attachment& attachment, Snapshot);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Firebird::ITransaction* handle() const { return transaction_; }
    Attachment& attachment() const { return attachment_; }
    void commit();
    void rollback();

private:
    Attachment& attachment_;
    Firebird::ITransaction* transaction_ = nullptr;
};

// Runs one statement (every byte of it, NUL included) and fetches every row
// it returns. With blobsById, blob columns come as their ids, to be read by
// readBlob when they are wanted.
ResultSet fetchAll(Transaction& transaction, const QByteArray& sql, bool blobsById = false);

// The contents of a blob by its id (Value::BlobId), read in `transaction`.
QByteArray readBlob(Transaction& transaction, quint64 id);

// Whether a status vector reports a broken link to the server.
bool linkLost(Firebird::IStatus* status);

// Text of a status vector, as the client formats it.
QString statusText(Firebird::IStatus* status);

} // namespace fb
