/*
 * Binds datasets to a database connection and produces their rows. ConnectedDataSet picks the
 * transaction each statement runs in, while Query inlines its parameters into its SQL and either
 * fetches every row or opens a snapshot cursor. Table builds a SELECT ordered by the primary key.
 * Provider prepares its dataset, closes it, then fetches it with blob ids replaced by their
 * contents, and ClientDataSet reaches its rows only through a provider found among its owner's
 * children.
 */
#include "platform/datasets.h"
#include "platform/sqltext.h"

ConnectedDataSet::ConnectedDataSet(QObject* owner, const QString& name, DbConnection* connection,
                                   IbTransaction* transaction)
    : DataSet(owner, name), connection_(connection), transaction_(transaction)
{
}

// Fails with the dataset's name when there is no connection and opens a closed connection on the
// way. The dataset's own transaction wins over the connection's statement transaction, so blob
// reads run in the same one.
fb::Transaction& ConnectedDataSet::statementTransaction() const
{
    if (!connection_) throw EDatabaseError(QStringLiteral("%1: Missing connection").arg(objectName()));
    if (!connection_->Connected()) connection_->Open();
    if (transaction_) return transaction_->handle();
    return connection_->statementTransaction();
}

// A blob is read in the dataset's transaction as it is now; the id stays
// valid while its record exists.
QByteArray ConnectedDataSet::readBlob(quint64 id) const
{
    return fb::readBlob(statementTransaction(), id);
}

Query::Query(QObject* owner, const QString& name, DbConnection* connection, IbTransaction* transaction)
    : ConnectedDataSet(owner, name, connection, transaction), SQL([this] { Close(); })
{
}

fb::ResultSet Query::fetchRows()
{
    const QByteArray text = SQL.Text();
    // Blank or whitespace-only text is refused with the dataset's name before parameters are
    // applied or the connection is touched.
    if (text.trimmed().isEmpty()) throw EDatabaseError(QStringLiteral("%1: SQL statement is empty").arg(objectName()));
    // Each :name becomes a quoted literal or NULL, so the statement reaches the database without
    // placeholders.
    const QByteArray sql = Params.apply(text);
    return fb::fetchAll(statementTransaction(), sql, true);
}

std::unique_ptr<fb::SnapshotCursor> Query::openCursor()
{
    const QByteArray text = SQL.Text();
    if (text.trimmed().isEmpty()) throw EDatabaseError(QStringLiteral("%1: SQL statement is empty").arg(objectName()));
    const QByteArray sql = Params.apply(text);
    return std::make_unique<fb::SnapshotCursor>(statementTransaction().attachment(), sql);
}

Table::Table(QObject* owner, const QString& name, DbConnection* connection, const QByteArray& tableName,
             IbTransaction* transaction)
    : ConnectedDataSet(owner, name, connection, transaction), TableName(tableName)
{
}

fb::ResultSet Table::fetchRows()
{
    if (TableName.isEmpty()) throw EDatabaseError(QStringLiteral("%1: Table name is empty").arg(objectName()));
    fb::Transaction& tr = statementTransaction();
    // The primary key is found through the system tables, so without
    // metadata the rows come in the order the database returns them.
    QByteArray order;
    if (GetMetadata && DefaultIndex) {
        // Lists the key's columns in key order: a key on ID and LINE gives ORDER BY "ID", "LINE".
        // A table without a primary key gets no ORDER BY.
        const fb::ResultSet keys = fb::fetchAll(
            tr, "SELECT s.RDB$FIELD_NAME FROM RDB$RELATION_CONSTRAINTS c "
                "JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = c.RDB$INDEX_NAME "
                "WHERE c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' AND c.RDB$RELATION_NAME = "
                    + quotedLiteral(TableName.toUpper()) + " ORDER BY s.RDB$FIELD_POSITION");
        for (const Row& r : keys.rows) {
            order += order.isEmpty() ? " ORDER BY " : ", ";
            // Names from the system tables come padded with spaces, hence the trim; a double quote
            // inside a name is doubled so it stays a valid quoted identifier.
            order += '"' + r[0].text.trimmed().replace('"', "\"\"") + '"';
        }
    }
    // Upper-cased before quoting, as in the key lookup, so both queries name the same table.
    const QByteArray table = '"' + TableName.toUpper().replace('"', "\"\"") + '"';
    return fb::fetchAll(tr, "SELECT * FROM " + table + order, true);
}

Provider::Provider(QObject* owner, const QString& name, DataSet* dataSet, int options)
    : QObject(owner), Options(options), dataSet_(dataSet)
{
    setObjectName(name);
}

// Command text is refused unless poAllowCommandText is set, and it then needs a Query to take it.
// Parameters go only to a Query and only when some are given. Closing the dataset last leaves no
// rows of an earlier statement open. Returns null when the dataset is not a Query.
Query* Provider::prepare(const QByteArray& commandText, const QueryParams& params)
{
    if (!dataSet_) throw EDatabaseError(QStringLiteral("%1: Missing data set").arg(objectName()));
    auto* query = qobject_cast<Query*>(dataSet_);
    if (!commandText.isEmpty()) {
        if (!(Options & poAllowCommandText))
            throw EDatabaseError(QStringLiteral("%1: Dataset provider does not allow command text").arg(objectName()));
        if (!query) throw EDatabaseError(QStringLiteral("%1: The data set cannot take command text").arg(objectName()));
        query->SQL.setText(commandText);
    }
    if (query && !params.isEmpty()) query->Params.assign(params);
    dataSet_->Close();
    return query;
}

fb::ResultSet Provider::provide(const QByteArray& commandText, const QueryParams& params)
{
    prepare(commandText, params);
    // A client dataset holds its blobs' contents, as a data packet does.
    fb::ResultSet rows = DataSetAccess::fetch(dataSet_);
    // Every blob id becomes its bytes through one read in the dataset's transaction, so the
    // returned rows carry no ids.
    for (Row& row : rows.rows)
        for (Value& v : row)
            if (v.kind == Value::BlobId) v = Value::bytes(DataSetAccess::readBlob(dataSet_, quint64(v.i)));
    return rows;
}

std::unique_ptr<fb::SnapshotCursor> Provider::provideCursor(const QByteArray& commandText, const QueryParams& params)
{
    Query* query = prepare(commandText, params);
    // Only a Query can stream; any other dataset fails here after prepare has already closed it.
    if (!query) throw EDatabaseError(QStringLiteral("%1: The data set cannot stream its rows").arg(objectName()));
    return query->openCursor();
}

ClientDataSet::ClientDataSet(QObject* owner, const QString& name, const QString& providerName)
    : DataSet(owner, name), ProviderName(providerName)
{
}

// The first provider of the same owner with that name; the type test comes
// first, as it is cheaper than reading each child's name.
Provider* ClientDataSet::provider() const
{
    // Without an owner or a provider of that name the lookup throws; it never returns null.
    if (parent()) {
        for (QObject* o : parent()->children()) {
            auto* candidate = qobject_cast<Provider*>(o);
            if (candidate && candidate->objectName() == ProviderName) return candidate;
        }
    }
    throw EDatabaseError(QStringLiteral("%1: Missing data provider or data packet").arg(objectName()));
}

fb::ResultSet ClientDataSet::fetchRows()
{
    return provider()->provide(CommandText, Params);
}

std::unique_ptr<fb::SnapshotCursor> ClientDataSet::openStream()
{
    if (!StreamRows) return nullptr;
    return provider()->provideCursor(CommandText, Params);
}

// A streaming dataset reads through the provider's connection, so it closes
// with it.
DbConnection* ClientDataSet::openConnection() const
{
    if (!StreamRows) return nullptr;
    auto* source = qobject_cast<ConnectedDataSet*>(provider()->dataSet());
    return source ? source->connection() : nullptr;
}


DataSource::DataSource(QObject* owner, const QString& name, DataSet* dataSet)
    : QObject(owner), dataSet_(dataSet)
{
    setObjectName(name);
}

// --- Parameters ---------------------------------------------------------------

QueryParams::Param* QueryParams::find(const QByteArray& name)
{
    // Names match case-insensitively; the first match wins.
    for (Param& p : params_)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}

const QueryParams::Param* QueryParams::find(const QByteArray& name) const
{
    return const_cast<QueryParams*>(this)->find(name);
}

void QueryParams::declare(const QByteArray& name, FieldType type)
{
    // Redeclaring changes only the type and keeps the value and null state; a new parameter starts
    // out null with empty text.
    if (Param* p = find(name)) p->type = type;
    else params_.append({name, type, true, {}});
}

void QueryParams::setText(const QByteArray& name, const QByteArray& text)
{
    Param* p = find(name);
    if (!p) throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(QString::fromLatin1(name)));
    p->null = false;
    p->text = text;
}

void QueryParams::setNull(const QByteArray& name)
{
    Param* p = find(name);
    if (!p) throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(QString::fromLatin1(name)));
    p->null = true;
    p->text.clear();
}

QByteArray QueryParams::apply(const QByteArray& sql) const
{
    // With no parameters declared the text is returned untouched, :name placeholders included, and
    // nothing is reported.
    if (params_.isEmpty()) return sql;
    QByteArray out;
    char quote = 0;
    for (int i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        // Inside single or double quotes every character is copied until the same quote comes
        // back; a doubled quote closes and reopens the text, with the same result.
        if (quote) {
            out += c;
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
            continue;
        }
        // A placeholder is ':' followed by a letter or '_' and continues over letters, digits, '_'
        // and '$'. In "WHERE ID = :id AND S = 'a:b'" only :id is replaced; an undeclared name
        // throws.
        if (c == ':' && i + 1 < sql.size() && (std::isalpha(uchar(sql[i + 1])) || sql[i + 1] == '_')) {
            int j = i + 1;
            while (j < sql.size() && (std::isalnum(uchar(sql[j])) || sql[j] == '_' || sql[j] == '$')) ++j;
            const QByteArray name = sql.mid(i + 1, j - i - 1);
            const Param* p = find(name);
            if (!p) throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(QString::fromLatin1(name)));
            out += p->null ? QByteArray("NULL") : quotedLiteral(p->text);
            i = j - 1;
            continue;
        }
        out += c;
    }
    return out;
}
