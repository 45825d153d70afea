#include "app/setreaders.h"
#include "app/comparisons.h"
#include "app/setstatements.h"
#include "platform/connections.h"
#include "platform/datasets.h"
#include "platform/exceptions.h"
#include "platform/sqltext.h"
#include "platform/statement.h"

#include <algorithm>
#include <functional>
#include <future>
#include <map>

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

// Where a kind of read runs: a connection of the window, or an attachment
// of the reader's own to the same database, so that it can read while the
// window's connection walks the audit rows.
class Link {
public:
    virtual ~Link() = default;
    virtual fb::Transaction& transaction() = 0;
    virtual bool connected() const = 0;
    virtual QString name() const = 0;
};

class ConnectionLink : public Link {
public:
    explicit ConnectionLink(DbConnection& connection) : connection_(connection) {}
    fb::Transaction& transaction() override { return connection_.statementTransaction(); }
    bool connected() const override { return connection_.Connected(); }
    QString name() const override { return connection_.objectName(); }

private:
    DbConnection& connection_;
};

// A second attachment with the connection's settings, made on its first use
// (on the thread that reads), read-only like every transaction of the program.
class OwnLink : public Link {
public:
    explicit OwnLink(const DbConnection& connection) : options_(connection.options()), name_(connection.objectName()) {}
    fb::Transaction& transaction() override
    {
        if (!attachment_) {
            auto attachment = std::make_unique<fb::Attachment>(options_);
            transaction_ = std::make_unique<fb::Transaction>(*attachment);
            attachment_ = std::move(attachment);
        }
        return *transaction_;
    }
    bool connected() const override { return attachment_ && !attachment_->lost(); }
    QString name() const override { return name_; }

private:
    fb::ConnectOptions options_;
    QString name_;
    std::unique_ptr<fb::Attachment> attachment_;
    std::unique_ptr<fb::Transaction> transaction_;   // ends before its attachment
};

// Character sets of a database by id, read once per reader.
class CharSets {
public:
    explicit CharSets(Link& link) : link_(link) {}

    const CharSet* find(int id)
    {
        if (!read_) {
            const fb::ResultSet r = fb::fetchAll(link_.transaction(),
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
    Link& link_;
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

    BatchRead(Link& link, CharSets& charSets, Text text, QList<KeyKind> keys, int returned)
        : link_(link), charSets_(charSets), text_(std::move(text)), keys_(std::move(keys)),
          returned_(returned) {}

    // The first row of the statement for each key; none where the
    // statement returns no row. Keys repeated are read once.
    class Found {
    public:
        const std::optional<Row>& operator[](size_t key) const { return rows_[size_t(of_[key])]; }

    private:
        friend class BatchRead;
        std::vector<std::optional<Row>> rows_;   // of each distinct key
        std::vector<int> of_;                    // a key's distinct key
    };

    Found run(const std::vector<std::vector<QByteArray>>& keys)
    {
        Found found;
        if (keys.empty()) return found;
        prepare();
        // The keys come in the walk's order, so that a repeated key mostly
        // follows itself: such a key is read once.
        KeyPacker packer;
        int distinct = 0;
        found.of_.reserve(keys.size());
        qsizetype longest = 0;
        for (size_t i = 0; i < keys.size(); ++i) {
            const std::vector<QByteArray>& key = keys[i];
            for (int k = 0; k < keys_.size(); ++k) {
                const QByteArray& field = key[size_t(k)];
                longest = std::max(longest, field.size());
                if (keys_[k] == KeyKind::Id && (!isWholeNumber(field) || field.size() > 18))
                    throw EDatabaseError(QStringLiteral("An id is not a whole number that a batch can read"));
            }
            if (i > 0 && key == keys[i - 1]) {
                found.of_.push_back(found.of_.back());
                continue;
            }
            if (!packer.add(key)) throw EDatabaseError(QStringLiteral("A key is too long to be read in a batch"));
            found.of_.push_back(distinct++);
        }
        const QByteArray packed = packer.take();
        fb::Statement& block = blockFor(keyWidth(longest));
        std::vector<Row> rows = block.execute(link_.transaction(), {Value::bytes(packed)});
        found.rows_.resize(size_t(distinct));
        for (Row& r : rows) {
            const qint64 pos = r.at(0).i - 1;
            if (pos < 0 || pos >= distinct)
                throw EDatabaseError(QStringLiteral("A batch read returned an unknown key"));
            r.erase(r.begin());
            found.rows_[size_t(pos)] = std::move(r);
        }
        return found;
    }

    // Name of a returned column, as the statement names it.
    QByteArray columnName(int index) const { return names_.value(index); }

private:
    // A statement lives on the attachment it was prepared on: a connection
    // that has lost its link is not switched on again here. A block that
    // cannot be made fails every read.
    void prepare()
    {
        if (prepared_ && !link_.connected())
            throw EDatabaseError(QStringLiteral("%1: The connection is lost").arg(link_.name()));
        if (failure_) throw EDatabaseError(*failure_);
        if (prepared_) return;
        try {
            fb::Transaction& tr = link_.transaction();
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
                link_.transaction(),
                batchBlock(text_(keyVariables(int(keys_.size()))), keys_, types_, returned_, width));
        return *block;
    }

    Link& link_;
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

using Found = BatchRead::Found;
using Keys = std::vector<std::vector<QByteArray>>;

// Work on a thread of its own, over links that nothing else uses meanwhile;
// the thread has ended when the result is taken or the object goes away.
template <typename T>
class Background {
public:
    void start(std::function<T()> work) { result_ = std::async(std::launch::async, std::move(work)); }
    T take() { return result_.get(); }
    ~Background()
    {
        if (result_.valid()) result_.wait();
    }

private:
    std::future<T> result_;
};

QByteArray textOf(const std::optional<Row>& row, size_t column)
{
    return row ? Field::textOf(row->at(column)) : QByteArray();
}

// The links of a reader: the origin through an attachment of its own, the
// destination through the window's connection, which the run leaves alone
// while a batch is read.
struct Links {
    Links(DbConnection& origin, DbConnection& destination)
        : origin(origin), destination(destination), originSets(this->origin), destinationSets(this->destination) {}
    OwnLink origin;
    ConnectionLink destination;
    CharSets originSets, destinationSets;
};

// --- Documents by prefix and number --------------------------------------------

class DocumentReader : public SetReader {
public:
    DocumentReader(const DocumentComparison& comparison, DbConnection& origin, DbConnection& destination)
        : comparison_(comparison), links_(origin, destination),
          origin_(links_.origin, links_.originSets,
                  [&c = comparison_](const QList<QByteArray>& k) { return originStatement(c, k[0]); }, {KeyKind::Id}, 1),
          destination_(links_.destination, links_.destinationSets,
                       [&c = comparison_](const QList<QByteArray>& k) { return destinationText(c, k[0], k[1]); },
                       {KeyKind::Text, KeyKind::Text}, 1)
    {
    }

    // Both sides are read on threads of their own until finish(). The
    // destination is asked for every row that has an id; only the rows
    // whose origin document exists use it.
    void read(const std::vector<AuditRow>& rows) override
    {
        rows_ = rows;
        keyOf_.assign(rows.size(), -1);
        Keys ids, keys;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!rows[i].id) continue;
            keyOf_[i] = int(ids.size());
            ids.push_back({*rows[i].id});
            const CodeParts parts = splitCode(rows[i].code, comparison_.width);
            keys.push_back({parts.prefix, parts.number});
        }
        originRead_.start([this, ids = std::move(ids)] { return origin_.run(ids); });
        destinationRead_.start([this, keys = std::move(keys)] { return destination_.run(keys); });
    }

    void finish() override
    {
        std::exception_ptr failure;
        try {
            originValues_ = originRead_.take();
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            destinationValues_ = destinationRead_.take();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        if (failure) std::rethrow_exception(failure);
    }

    QByteArray line(size_t index) const override
    {
        const AuditRow& r = rows_.at(index);
        const int k = keyOf_.at(index);
        if (k < 0 || !originValues_[size_t(k)]) return {};
        const std::optional<Row>& d = destinationValues_[size_t(k)];
        return joined({r.code, r.date, textOf(originValues_[size_t(k)], 0), d ? textOf(d, 0) : noEncontrado});
    }

private:
    const DocumentComparison& comparison_;
    Links links_;
    BatchRead origin_, destination_;
    Background<Found> originRead_, destinationRead_;   // end before the reads and links they use
    std::vector<AuditRow> rows_;
    std::vector<int> keyOf_;   // a row's key among those read; -1 without an id
    Found originValues_, destinationValues_;
};

// --- Vouchers ------------------------------------------------------------------

class VoucherReader : public SetReader {
public:
    VoucherReader(DbConnection& origin, DbConnection& destination)
        : links_(origin, destination),
          headers_(links_.origin, links_.originSets,
                   [](const QList<QByteArray>& k) { return voucherHeaderStatement(k[0]); }, {KeyKind::Id}, 4),
          lookup_(links_.destination, links_.destinationSets,
                  [](const QList<QByteArray>& k) { return voucherLookupText(k[0], k[1], k[2]); },
                  {KeyKind::Text, KeyKind::Text, KeyKind::Text}, 1),
          originSums_(links_.origin, links_.originSets,
                      [](const QList<QByteArray>& k) { return voucherSumsStatement(k[0]); }, {KeyKind::Id}, 2),
          destinationSums_(links_.destination, links_.destinationSets,
                           [](const QList<QByteArray>& k) { return voucherSumsStatement(k[0]); }, {KeyKind::Id}, 2)
    {
    }

    // Each read needs the one before it (header, destination voucher, then
    // both sums at once); together they go on a thread of their own.
    void read(const std::vector<AuditRow>& rows) override
    {
        lines_.clear();
        reading_.start([this, rows] { return lines(rows); });
    }

    void finish() override { lines_ = reading_.take(); }

    QByteArray line(size_t index) const override { return lines_.at(index); }

private:
    std::vector<QByteArray> lines(const std::vector<AuditRow>& rows)
    {
        Keys ids;
        std::vector<size_t> idRows;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!rows[i].id) continue;
            ids.push_back({*rows[i].id});
            idRows.push_back(i);
        }
        const Found headers = headers_.run(ids);

        // Header columns 2 to 4, as texts, find the destination voucher.
        Keys keys;
        std::vector<size_t> keyIds;   // a key's index in ids
        for (size_t h = 0; h < ids.size(); ++h) {
            if (!headers[h]) continue;
            const Row& header = *headers[h];
            keys.push_back({Field::textOf(header[1]), Field::textOf(header[2]), Field::textOf(header[3])});
            keyIds.push_back(h);
        }
        const Found lookups = lookup_.run(keys);

        Keys originIds, destinationIds;
        std::vector<int> sumsOf(keys.size(), -1);   // a key's sums; -1 when the destination lacks the voucher
        for (size_t k = 0; k < keys.size(); ++k) {
            if (!lookups[k]) continue;
            const qint32 id = qint32(Field::integerOf(lookups[k]->at(0), lookup_.columnName(0)));
            sumsOf[k] = int(originIds.size());
            originIds.push_back(ids[keyIds[k]]);
            destinationIds.push_back({QByteArray::number(id)});
        }
        Found originSums, destinationSums;
        {
            Background<Found> destinationRead;
            destinationRead.start([&] { return destinationSums_.run(destinationIds); });
            originSums = originSums_.run(originIds);
            destinationSums = destinationRead.take();
        }

        std::vector<QByteArray> lines(rows.size());
        for (size_t k = 0; k < keys.size(); ++k) {
            const AuditRow& r = rows[idRows[keyIds[k]]];
            QByteArray& line = lines[idRows[keyIds[k]]];
            if (const int m = sumsOf[k]; m >= 0) {
                line = joined({r.code, r.date, textOf(originSums[size_t(m)], 0), textOf(originSums[size_t(m)], 1),
                               textOf(destinationSums[size_t(m)], 0), textOf(destinationSums[size_t(m)], 1)});
            } else {
                const Row& header = *headers[keyIds[k]];
                line = joined({r.code, r.date, Field::textOf(header[0]), Field::textOf(header[1]), noEncontrado,
                               noEncontrado});
            }
        }
        return lines;
    }

    Links links_;
    BatchRead headers_, lookup_, originSums_, destinationSums_;
    Background<std::vector<QByteArray>> reading_;   // ends before the reads and links it uses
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
