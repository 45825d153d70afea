#include "platform/datasets.h"
#include "platform/sqltext.h"

ConnectedDataSet::ConnectedDataSet(QObject* owner, const QString& name, DbConnection* connection,
                                   IbTransaction* transaction)
    : DataSet(owner, name), connection_(connection), transaction_(transaction)
{
}

fb::Transaction& ConnectedDataSet::statementTransaction()
{
    if (!connection_) throw EDatabaseError(QStringLiteral("%1: Missing connection").arg(objectName()));
    if (!connection_->Connected()) connection_->Open();
    if (transaction_) return transaction_->handle();
    return connection_->statementTransaction();
}

Query::Query(QObject* owner, const QString& name, DbConnection* connection, IbTransaction* transaction)
    : ConnectedDataSet(owner, name, connection, transaction), SQL([this] { Close(); })
{
}

fb::ResultSet Query::fetchRows()
{
    const QByteArray text = SQL.Text();
    if (text.trimmed().isEmpty()) throw EDatabaseError(QStringLiteral("%1: SQL statement is empty").arg(objectName()));
    const QByteArray sql = Params.apply(text);
    return fb::fetchAll(statementTransaction(), sql);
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
        const fb::ResultSet keys = fb::fetchAll(
            tr, "SELECT s.RDB$FIELD_NAME FROM RDB$RELATION_CONSTRAINTS c "
                "JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = c.RDB$INDEX_NAME "
                "WHERE c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' AND c.RDB$RELATION_NAME = "
                    + quotedLiteral(TableName.toUpper()) + " ORDER BY s.RDB$FIELD_POSITION");
        for (const Row& r : keys.rows) {
            order += order.isEmpty() ? " ORDER BY " : ", ";
            order += '"' + r[0].text.trimmed().replace('"', "\"\"") + '"';
        }
    }
    const QByteArray table = '"' + TableName.toUpper().replace('"', "\"\"") + '"';
    return fb::fetchAll(tr, "SELECT * FROM " + table + order);
}

Provider::Provider(QObject* owner, const QString& name, DataSet* dataSet, int options)
    : QObject(owner), Options(options), dataSet_(dataSet)
{
    setObjectName(name);
}

fb::ResultSet Provider::provide(const QByteArray& commandText, const QueryParams& params)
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
    return DataSetAccess::fetch(dataSet_);
}

ClientDataSet::ClientDataSet(QObject* owner, const QString& name, const QString& providerName)
    : DataSet(owner, name), ProviderName(providerName)
{
}

fb::ResultSet ClientDataSet::fetchRows()
{
    // The first provider of the same owner with that name; the type test
    // comes first, as it is cheaper than reading each child's name.
    Provider* provider = nullptr;
    if (parent()) {
        for (QObject* o : parent()->children()) {
            auto* candidate = qobject_cast<Provider*>(o);
            if (candidate && candidate->objectName() == ProviderName) {
                provider = candidate;
                break;
            }
        }
    }
    if (!provider) throw EDatabaseError(QStringLiteral("%1: Missing data provider or data packet").arg(objectName()));
    return provider->provide(CommandText, Params);
}

DataSource::DataSource(QObject* owner, const QString& name, DataSet* dataSet)
    : QObject(owner), dataSet_(dataSet)
{
    setObjectName(name);
}
