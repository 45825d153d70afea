#include "app/setreaders.h"
#include "app/comparisons.h"
#include "app/setstatements.h"
#include "platform/connections.h"
#include "platform/datasets.h"
#include "platform/exceptions.h"
#include "platform/sqltext.h"
#include "platform/statement.h"

#include <QHash>

#include <algorithm>
#include <functional>
#include <future>
#include <map>
#include <unordered_map>

namespace {

const QByteArray noEncontrado = QByteArrayLiteral("No encontrado");

// The fields joined by single commas: a report line without its line break.
QByteArray joined(std::initializer_list<QByteArray> fields)
{
    qsizetype size = qsizetype(fields.size()) + 2;   // room for the line break
    for (const QByteArray& f : fields) size += f.size();
    QByteArray line;
    line.reserve(size);
    bool first = true;
    for (const QByteArray& f : fields) {
        if (!first) line += ',';
        first = false;
        line += f;
    }
    return line;
}

// Character sets of a database by id, read once per reader.
class CharSets {
public:
    explicit CharSets(DbConnection& connection) : connection_(connection) {}

    const CharSet* find(int id)
    {
        if (!read_) {
            const fb::ResultSet r = fb::fetchAll(connection_.statementTransaction(),
                                                 "SELECT RDB$CHARACTER_SET_ID, RDB$CHARACTER_SET_NAME, "
                                                 "RDB$BYTES_PER_CHARACTER FROM RDB$CHARACTER_SETS");
            for (const Row& row : r.rows) {
                if (row.size() < 3 || row[0].isNull()) continue;
                sets_[int(row[0].i)] = CharSet{row[1].text.trimmed(), row[2].isNull() ? 1 : int(row[2].i)};
            }
            read_ = true;
        }
        const auto it = sets_.find(id);
        return it == sets_.end() ? nullptr : &it->second;
    }

private:
    DbConnection& connection_;
    bool read_ = false;
    std::map<int, CharSet> sets_;
};

// One kind of read: the single-row statement, made by `text` from the texts
// in the places of its values, run for every key of a batch by one block
// that is prepared on the first read. The statement's columns are learnt by
// preparing it with parameters in those places.
class BatchRead {
public:
    using Text = std::function<QByteArray(const QList<QByteArray>&)>;

    BatchRead(DbConnection& connection, CharSets& charSets, Text text, QList<KeyKind> keys, int returned)
        : connection_(connection), charSets_(charSets), text_(std::move(text)), keys_(std::move(keys)),
          returned_(returned) {}

    // The first row of the statement for each key, by the key's index; none
    // where the statement returns no row. Keys repeated are read once.
    std::vector<std::optional<Row>> run(const std::vector<std::vector<QByteArray>>& keys)
    {
        std::vector<std::optional<Row>> rows(keys.size());
        if (keys.empty()) return rows;
        prepare();
        QHash<QByteArray, int> distinct;   // a key's packed fields, its position among those sent
        std::vector<int> sent(keys.size());
        std::vector<std::vector<QByteArray>> unique;
        for (size_t i = 0; i < keys.size(); ++i) {
            QByteArray id;
            for (const QByteArray& f : keys[i]) id += QByteArray::number(f.size()) + ':' + f;
            auto it = distinct.constFind(id);
            if (it == distinct.constEnd()) {
                it = distinct.insert(id, int(unique.size()));
                unique.push_back(keys[i]);
            }
            sent[i] = it.value();
        }
        for (int k = 0; k < keys_.size(); ++k) {
            if (keys_[k] != KeyKind::Id) continue;
            for (const std::vector<QByteArray>& key : unique) {
                if (!isWholeNumber(key[size_t(k)]) || key[size_t(k)].size() > 18)
                    throw EDatabaseError(QStringLiteral("An id is not a whole number that a batch can read"));
            }
        }
        const std::optional<QByteArray> packed = packKeys(unique);
        if (!packed) throw EDatabaseError(QStringLiteral("A key is too long to be read in a batch"));
        qsizetype longest = 0;
        for (const std::vector<QByteArray>& key : unique) {
            for (const QByteArray& field : key) longest = std::max(longest, field.size());
        }
        fb::Statement& block = blockFor(keyWidth(longest));
        std::vector<Row> found = block.execute(connection_.statementTransaction(), {Value::bytes(*packed)});
        std::vector<std::optional<Row>> byPosition(unique.size());
        for (Row& r : found) {
            const qint64 pos = r.at(0).i - 1;
            if (pos < 0 || pos >= qint64(unique.size()))
                throw EDatabaseError(QStringLiteral("A batch read returned an unknown key"));
            byPosition[size_t(pos)] = Row(std::make_move_iterator(r.begin() + 1), std::make_move_iterator(r.end()));
        }
        for (size_t i = 0; i < keys.size(); ++i) rows[i] = byPosition[size_t(sent[i])];
        return rows;
    }

    // Name of a returned column, as the statement names it.
    QByteArray columnName(int index) const { return names_.value(index); }

private:
    // A statement lives on the attachment it was prepared on: a connection
    // that has lost its link is not switched on again here. A block that
    // cannot be made fails every read.
    void prepare()
    {
        if (prepared_ && !connection_.Connected())
            throw EDatabaseError(QStringLiteral("%1: The connection is lost").arg(connection_.objectName()));
        if (failure_) throw EDatabaseError(*failure_);
        if (prepared_) return;
        try {
            fb::Transaction& tr = connection_.statementTransaction();
            {
                fb::Statement probe(tr, text_(QList<QByteArray>(keys_.size(), "?")));
                for (const fb::Column& c : probe.columns()) {
                    const bool text = c.type == fb::Column::Text || c.type == fb::Column::Varying
                        || (c.type == fb::Column::Blob && c.subType == 1);
                    const QByteArray type = typeDeclaration(c, text ? charSets_.find(c.charSet) : nullptr);
                    if (type.isEmpty())
                        throw EDatabaseError(QStringLiteral("Column %1 cannot be read in a batch")
                                                 .arg(QString::fromLatin1(c.name)));
                    types_.append(type);
                    names_.append(c.name);
                }
            }
            if (types_.size() < returned_)
                throw EDatabaseError(QStringLiteral("The statement has fewer columns than a batch reads"));
            blockFor(keyWidth(0));
            prepared_ = true;
        } catch (const EDatabaseError& e) {
            if (!connection_.Connected()) throw;
            failure_ = e.Message();
            throw;
        }
    }

    // The block whose text variables are `width` wide, prepared on first use.
    fb::Statement& blockFor(int width)
    {
        std::unique_ptr<fb::Statement>& block = blocks_[width];
        if (!block)
            block = std::make_unique<fb::Statement>(
                connection_.statementTransaction(),
                batchBlock(text_(keyVariables(int(keys_.size()))), keys_, types_, returned_, width));
        return *block;
    }

    DbConnection& connection_;
    CharSets& charSets_;
    Text text_;
    QList<KeyKind> keys_;
    int returned_;
    QList<QByteArray> names_;
    QList<QByteArray> types_;
    bool prepared_ = false;
    std::map<int, std::unique_ptr<fb::Statement>> blocks_;
    std::optional<QString> failure_;
};

using Rows = std::vector<std::optional<Row>>;

// Two reads at once, each on its own connection: the second one on a
// thread of its own, which has ended when this returns or throws.
std::pair<Rows, Rows> both(BatchRead& first, const std::vector<std::vector<QByteArray>>& firstKeys, BatchRead& second,
                           const std::vector<std::vector<QByteArray>>& secondKeys)
{
    if (secondKeys.empty()) return {first.run(firstKeys), Rows()};
    std::future<Rows> other = std::async(std::launch::async, [&] { return second.run(secondKeys); });
    Rows mine;
    try {
        mine = first.run(firstKeys);
    } catch (...) {
        other.wait();
        throw;
    }
    return {std::move(mine), other.get()};
}

QByteArray textOf(const std::optional<Row>& row, size_t column)
{
    return row ? Field::textOf(row->at(column)) : QByteArray();
}

// --- Documents by prefix and number --------------------------------------------

class DocumentReader : public SetReader {
public:
    DocumentReader(const DocumentComparison& comparison, DbConnection& origin, DbConnection& destination)
        : comparison_(comparison), originSets_(origin), destinationSets_(destination),
          origin_(origin, originSets_, [&c = comparison_](const QList<QByteArray>& k) { return originStatement(c, k[0]); },
                  {KeyKind::Id}, 1),
          destination_(destination, destinationSets_,
                       [&c = comparison_](const QList<QByteArray>& k) { return destinationText(c, k[0], k[1]); },
                       {KeyKind::Text, KeyKind::Text}, 1)
    {
    }

    void read(const std::vector<AuditRow>& rows) override
    {
        rows_.clear();
        originValues_.clear();
        destinationValues_.clear();
        // The destination is asked for every row that has an id while the
        // origin is read; only the rows whose origin document exists use it.
        std::vector<std::vector<QByteArray>> ids, keys;
        for (const AuditRow& r : rows) {
            if (!r.id) continue;
            ids.push_back({*r.id});
            const CodeParts parts = splitCode(r.code, comparison_.width);
            keys.push_back({parts.prefix, parts.number});
        }
        auto [origin, destination] = both(origin_, ids, destination_, keys);

        rows_ = rows;
        originValues_.resize(rows.size());
        destinationValues_.resize(rows.size());
        for (size_t i = 0, k = 0; i < rows.size(); ++i) {
            if (!rows[i].id) continue;
            originValues_[i] = std::move(origin[k]);
            if (originValues_[i]) destinationValues_[i] = std::move(destination[k]);
            ++k;
        }
    }

    QByteArray line(size_t index) const override
    {
        const AuditRow& r = rows_.at(index);
        if (!r.id || !originValues_[index]) return {};
        const std::optional<Row>& d = destinationValues_[index];
        return joined({r.code, r.date, textOf(originValues_[index], 0), d ? textOf(d, 0) : noEncontrado});
    }

private:
    const DocumentComparison& comparison_;
    CharSets originSets_, destinationSets_;
    BatchRead origin_, destination_;
    std::vector<AuditRow> rows_;
    std::vector<std::optional<Row>> originValues_, destinationValues_;
};

// --- Vouchers ------------------------------------------------------------------

class VoucherReader : public SetReader {
public:
    VoucherReader(DbConnection& origin, DbConnection& destination)
        : originSets_(origin), destinationSets_(destination),
          headers_(origin, originSets_, [](const QList<QByteArray>& k) { return voucherHeaderStatement(k[0]); },
                   {KeyKind::Id}, 4),
          lookup_(destination, destinationSets_,
                  [](const QList<QByteArray>& k) { return voucherLookupText(k[0], k[1], k[2]); },
                  {KeyKind::Text, KeyKind::Text, KeyKind::Text}, 1),
          originSums_(origin, originSets_, [](const QList<QByteArray>& k) { return voucherSumsStatement(k[0]); },
                      {KeyKind::Id}, 2),
          destinationSums_(destination, destinationSets_,
                           [](const QList<QByteArray>& k) { return voucherSumsStatement(k[0]); }, {KeyKind::Id}, 2)
    {
    }

    void read(const std::vector<AuditRow>& rows) override
    {
        lines_.clear();
        std::vector<std::vector<QByteArray>> ids;
        std::vector<size_t> idRows;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!rows[i].id) continue;
            ids.push_back({*rows[i].id});
            idRows.push_back(i);
        }
        const std::vector<std::optional<Row>> headers = headers_.run(ids);

        // Header columns 2 to 4, as texts, find the destination voucher.
        std::vector<std::vector<QByteArray>> keys, originIds;
        std::vector<size_t> keyRows;
        for (size_t h = 0; h < headers.size(); ++h) {
            if (!headers[h]) continue;
            const Row& header = *headers[h];
            keys.push_back({Field::textOf(header[1]), Field::textOf(header[2]), Field::textOf(header[3])});
            keyRows.push_back(h);
        }
        const std::vector<std::optional<Row>> lookups = lookup_.run(keys);

        std::vector<std::vector<QByteArray>> destinationIds;
        std::vector<size_t> matched;   // index of keys whose voucher the destination has
        for (size_t k = 0; k < lookups.size(); ++k) {
            if (!lookups[k]) continue;
            const qint32 id = qint32(Field::integerOf(lookups[k]->at(0), lookup_.columnName(0)));
            originIds.push_back(ids[keyRows[k]]);
            destinationIds.push_back({QByteArray::number(id)});
            matched.push_back(k);
        }
        const auto [originSums, destinationSums] = both(originSums_, originIds, destinationSums_, destinationIds);

        std::vector<QByteArray> lines(rows.size());
        for (size_t k = 0, m = 0; k < keys.size(); ++k) {
            const AuditRow& r = rows[idRows[keyRows[k]]];
            QByteArray& line = lines[idRows[keyRows[k]]];
            if (m < matched.size() && matched[m] == k) {
                line = joined({r.code, r.date, textOf(originSums[m], 0), textOf(originSums[m], 1),
                               textOf(destinationSums[m], 0), textOf(destinationSums[m], 1)});
                ++m;
            } else {
                const Row& header = *headers[keyRows[k]];
                line = joined({r.code, r.date, Field::textOf(header[0]), Field::textOf(header[1]), noEncontrado,
                               noEncontrado});
            }
        }
        lines_ = std::move(lines);
    }

    QByteArray line(size_t index) const override { return lines_.at(index); }

private:
    CharSets originSets_, destinationSets_;
    BatchRead headers_, lookup_, originSums_, destinationSums_;
    std::vector<QByteArray> lines_;
};

} // namespace

std::unique_ptr<SetReader> makeSetReader(int type, DbConnection& origin, DbConnection& destination)
{
    if (type == 1) return std::make_unique<VoucherReader>(origin, destination);
    if (const DocumentComparison* c = documentComparison(type))
        return std::make_unique<DocumentReader>(*c, origin, destination);
    return nullptr;
}
