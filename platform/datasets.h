#pragma once
// Datasets, fields, providers and data sources over the connections of
// connections.h. A dataset fetches every row when it opens and keeps them in
// memory (blobs as their ids, read when a field is read); a client dataset
// gets its rows from a provider of the same owner, which runs the client's
// command text (when it allows that) on its own query. A client dataset that
// streams its rows holds one row at a time instead. Records are edited in
// memory only: nothing is written back.
#include "platform/connections.h"
#include "platform/cursor.h"
#include "platform/exceptions.h"
#include "platform/value.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class DataSet;

enum class FieldType { Unknown, String, FixedChar, Smallint, Integer, Largeint, Float, FMTBcd, Date, Time, DateTime, Blob, Memo, Boolean };

QString fieldTypeName(FieldType type);

class Field : public QObject {
    Q_OBJECT
public:
    // A declared field: owned by the form, named dataset name + field name,
    // registered with its dataset in the order of creation.
    Field(QObject* owner, DataSet* dataSet, const QByteArray& fieldName, FieldType type, int size = 0,
          bool required = false);
    ~Field() override;

    QByteArray FieldName;
    FieldType DataType;
    int Size;            // characters of a text field
    bool Required;
    int DecimalScale = 2; // digits after the point of a decimal field
    std::function<void(Field*)> OnChange;

    DataSet* dataSet() const { return dataSet_; }

    Value value() const;
    bool IsNull() const { return value().isNull(); }
    // Text form: whole numbers in decimal digits, other numbers in general
    // form, dates and times in the system formats, NULL as the empty text.
    QByteArray AsString() const;
    qint32 AsInteger() const;   // NULL reads as 0
    qint64 AsLargeInt() const;
    double AsFloat() const;
    QDate AsDate() const;       // NULL raises EConvertError
    QDateTime AsDateTime() const;

    // Assignments need the dataset in edit or insert state; each one runs
    // OnChange before it returns.
    void SetAsString(const QByteArray& text);
    void SetAsInteger(qint64 v);
    void SetAsFloat(double v);
    void Clear();
    void setValue(const Value& v);

    static QByteArray textOf(const Value& v);
    // A value read as AsLargeInt reads it; `fieldName` names it in the failure.
    static qint64 integerOf(const Value& v, const QByteArray& fieldName);

private:
    friend class DataSet;
    Field(DataSet* dataSet, const fb::Column& column); // a field made from a result column
    DataSet* dataSet_;
    int column_ = -1;
};

enum class DataSetState { Inactive, Browse, Edit, Insert };
enum class DataAction { Fail, Abort, Retry };
using DataSetErrorEvent = std::function<void(DataSet*, EDatabaseError&, DataAction&)>;

class DataSet : public QObject {
    Q_OBJECT
public:
    DataSet(QObject* owner, const QString& name);
    ~DataSet() override;

    bool Active() const { return state_ != DataSetState::Inactive; }
    DataSetState State() const { return state_; }
    void Open();   // does nothing when already open
    void Close();
    void setActive(bool on) { on ? Open() : Close(); }

    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    int RecordCount() const { return stream_ ? streamCount_ : int(rows_.size()); }
    bool IsEmpty() const { return RecordCount() == 0; }
    int RecNo() const { return IsEmpty() ? 0 : cursor_ + 1; }

    Field* FieldByName(const QByteArray& name) const;   // raises when missing
    Field* FindField(const QByteArray& name) const;
    // An index that the dataset does not have raises EInvalidArgument.
    Field* Fields(int index) const
    {
        if (index < 0 || index >= fields_.size())
            throw EInvalidArgument(QStringLiteral("List index out of bounds (%1)").arg(index));
        return fields_.at(index);
    }
    int FieldCount() const { return int(fields_.size()); }

    // In-memory editing.
    void Insert();
    void Append() { Insert(); }
    void Edit();
    void Post();
    void Cancel();
    void Delete();

    std::function<void(DataSet*)> AfterInsert;
    DataSetErrorEvent OnEditError;
    DataSetErrorEvent OnPostError;
    DataSetErrorEvent OnDeleteError;

    // Reading a row without moving the cursor (for list controls).
    Value valueAt(int row, const Field* field) const;

    void declareField(Field* field) { declared_.append(field); }
    void forgetField(Field* field) { declared_.removeAll(field); fields_.removeAll(field); }

signals:
    void activeChanged(bool active);

protected:
    // Runs the dataset's statement; the rows become the dataset's.
    virtual fb::ResultSet fetchRows() = 0;
    // A cursor to walk instead of fetching every row; none by default.
    virtual std::unique_ptr<fb::SnapshotCursor> openStream() { return nullptr; }
    // The contents of a blob by its id.
    virtual QByteArray readBlob(quint64 id) const;
    // The connection that the open dataset reports to, if any.
    virtual DbConnection* openConnection() const { return nullptr; }

private:
    friend class Field;
    friend struct DataSetAccess;
    const Value& current(int column) const;
    const Value& streamed(int row, int column) const;
    Value resolved(const Value& v) const;
    void checkWritable() const;
    Value& buffer(int column);
    void bindFields();
    void checkActive() const;
    void handleError(const DataSetErrorEvent& event, EDatabaseError& e);
    void withErrorEvent(const DataSetErrorEvent& event, const std::function<void()>& operation);
    void doInsert();
    void doEdit();
    void doPost();
    void doDelete();

    DataSetState state_ = DataSetState::Inactive;
    QList<fb::Column> columns_;
    std::vector<Row> rows_;
    std::unique_ptr<fb::SnapshotCursor> stream_;   // with it, rows_ stays empty
    int streamCount_ = 0;
    mutable int streamRow_ = -1;   // the row the stream is on
    int cursor_ = 0;
    bool eof_ = true;
    bool bof_ = true;
    Row buffer_;
    QList<Field*> declared_;
    QList<Field*> fields_;
    std::vector<std::unique_ptr<Field>> dynamic_;
    DbConnection* reportedTo_ = nullptr;
};

// Statement lines of a query; replacing them closes the query.
class SqlLines {
public:
    explicit SqlLines(std::function<void()> onChange) : onChange_(std::move(onChange)) {}
    void Clear() { lines_.clear(); onChange_(); }
    void Add(const QByteArray& line) { lines_.append(line); onChange_(); }
    void setText(const QByteArray& text) { lines_ = {text}; onChange_(); }
    QByteArray Text() const { return lines_.join('\n'); }
    int Count() const { return int(lines_.size()); }
private:
    QList<QByteArray> lines_;
    std::function<void()> onChange_;
};

// Named input parameters (":NAME" in a statement), sent as quoted literals.
class QueryParams {
public:
    void declare(const QByteArray& name, FieldType type);
    void setText(const QByteArray& name, const QByteArray& text);
    void setNull(const QByteArray& name);
    bool isEmpty() const { return params_.isEmpty(); }
    // The statement with every parameter reference replaced by its value.
    QByteArray apply(const QByteArray& sql) const;
    void assign(const QueryParams& other) { params_ = other.params_; }
private:
    struct Param { QByteArray name; FieldType type; bool null = true; QByteArray text; };
    Param* find(const QByteArray& name);
    const Param* find(const QByteArray& name) const;
    QList<Param> params_;
};

// A dataset that runs its statement on a connection (a general-database
// dataset names its transaction).
class ConnectedDataSet : public DataSet {
    Q_OBJECT
public:
    ConnectedDataSet(QObject* owner, const QString& name, DbConnection* connection, IbTransaction* transaction);
    DbConnection* connection() const { return connection_; }
    int MaxBlobSize = -1;
protected:
    DbConnection* openConnection() const override { return connection_; }
    QByteArray readBlob(quint64 id) const override;
    // The transaction to run in, the connection switched on first.
    fb::Transaction& statementTransaction() const;
private:
    DbConnection* connection_;
    IbTransaction* transaction_;
};

class Query : public ConnectedDataSet {
    Q_OBJECT
public:
    Query(QObject* owner, const QString& name, DbConnection* connection, IbTransaction* transaction = nullptr);
    SqlLines SQL;
    QueryParams Params;
    // The statement's rows counted and walked in a snapshot of their own.
    std::unique_ptr<fb::SnapshotCursor> openCursor();
protected:
    fb::ResultSet fetchRows() override;
};

// A whole table by name; with GetMetadata and DefaultIndex the rows come
// ordered by the table's primary key.
class Table : public ConnectedDataSet {
    Q_OBJECT
public:
    Table(QObject* owner, const QString& name, DbConnection* connection, const QByteArray& tableName,
          IbTransaction* transaction = nullptr);
    QByteArray TableName;
    bool DefaultIndex = true;
    bool GetMetadata = true;
protected:
    fb::ResultSet fetchRows() override;
};

enum ProviderOption { poAllowCommandText = 1, poCascadeDeletes = 2, poCascadeUpdates = 4 };
enum class UpdateKind { ukModify, ukInsert, ukDelete };
enum class ResolverResponse { rrSkip, rrAbort, rrMerge, rrApply, rrIgnore };
using ResolverErrorEvent =
    std::function<void(QObject* sender, DataSet* dataSet, EDatabaseError& e, UpdateKind kind, ResolverResponse& response)>;

class Provider : public QObject {
    Q_OBJECT
public:
    Provider(QObject* owner, const QString& name, DataSet* dataSet, int options = 0);
    DataSet* dataSet() const { return dataSet_; }
    int Options;
    ResolverErrorEvent OnUpdateError;

    // Rows for a client dataset: its command text (when allowed) or the
    // dataset's own statement, with the client's parameters.
    fb::ResultSet provide(const QByteArray& commandText, const QueryParams& params);
    // The same rows as a cursor; the data set must be a query.
    std::unique_ptr<fb::SnapshotCursor> provideCursor(const QByteArray& commandText, const QueryParams& params);
private:
    Query* prepare(const QByteArray& commandText, const QueryParams& params);
    DataSet* dataSet_;
};

class ClientDataSet : public DataSet {
    Q_OBJECT
public:
    ClientDataSet(QObject* owner, const QString& name, const QString& providerName);
    QString ProviderName;
    QByteArray CommandText;
    QueryParams Params;
    // Rows counted and walked in one read-only snapshot, one held at a time,
    // instead of all fetched into memory; they cannot be edited.
    bool StreamRows = false;
protected:
    fb::ResultSet fetchRows() override;
    std::unique_ptr<fb::SnapshotCursor> openStream() override;
    DbConnection* openConnection() const override;
private:
    Provider* provider() const;
};

class DataSource : public QObject {
    Q_OBJECT
public:
    DataSource(QObject* owner, const QString& name, DataSet* dataSet);
    DataSet* dataSet() const { return dataSet_; }
private:
    DataSet* dataSet_;
};

// Lets a dataset class hand its rows to a provider (used by Provider).
struct DataSetAccess {
    static fb::ResultSet fetch(DataSet* ds);
    static QByteArray readBlob(const DataSet* ds, quint64 id) { return ds->readBlob(id); }
};
