#include "app/setreaders.h"
#include "app/comparisons.h"
#include "app/setstatements.h"
#include "platform/connections.h"
#include "platform/datasets.h"
#include "platform/statement.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace {

const QByteArray noEncontrado = QByteArrayLiteral("No encontrado");

// Texts compare as the database compares them: trailing blanks do not count.
QByteArray keyText(const QByteArray& text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == ' ') --n;
    return text.left(n);
}

// Up to three texts; unused places stay empty.
using Key = std::array<QByteArray, 3>;

struct KeyHash {
    size_t operator()(const Key& key) const noexcept { return qHashRange(key.begin(), key.end()); }
};

template <typename T>
using KeyMap = std::unordered_map<Key, T, KeyHash>;
using KeySet = std::unordered_set<Key, KeyHash>;
using IdSet = std::unordered_set<qint32>;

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

Key keyOf(const Row& row, size_t first, size_t count)
{
    Key key;
    for (size_t i = 0; i < count; ++i) key[i] = keyText(Field::textOf(row.at(first + i)));
    return key;
}

// Record number of an RDB$DB_KEY: storage order, the order in which a
// single-document lookup returns records sharing a key.
quint64 recordNumber(const Value& dbKey)
{
    const QByteArray& b = dbKey.text;
    if (b.size() < 8) return 0;
    auto byte = [&](int i) { return quint64(quint8(b.at(i))); };
    return (byte(2) << 32) | (byte(7) << 24) | (byte(6) << 16) | (byte(5) << 8) | byte(4);
}

// Whole number as a 32-bit field reads it; NULL reads as 0.
qint32 asInteger(const Value& v)
{
    return v.kind == Value::Int ? qint32(v.i) : 0;
}

// Order of the database: whole numbers by value, texts byte by byte with
// the shorter one padded with blanks.
int compareValues(const Value& a, const Value& b)
{
    if (a.kind == Value::Int && b.kind == Value::Int) return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
    const QByteArray &x = a.text, &y = b.text;
    const qsizetype common = std::min(x.size(), y.size());
    if (const int c = std::memcmp(x.constData(), y.constData(), size_t(common))) return c < 0 ? -1 : 1;
    // The rest of the longer text against blanks.
    const QByteArray& longer = x.size() > common ? x : y;
    for (qsizetype i = common; i < longer.size(); ++i) {
        const quint8 c = quint8(longer.at(i));
        if (c != quint8(' ')) return (c < quint8(' ')) == (&longer == &x) ? -1 : 1;
    }
    return 0;
}

// Whether the values, in order, are close enough to share a range: whole
// numbers, or digit texts of one length, at most kGap apart.
bool near(const Value& a, const Value& b)
{
    constexpr qint64 kGap = 16;
    if (a.kind == Value::Int && b.kind == Value::Int) return b.i - a.i <= kGap;
    const QByteArray &x = a.text, &y = b.text;
    if (x.size() != y.size() || x.size() > 18 || x.isEmpty()) return false;
    for (qsizetype i = 0; i < x.size(); ++i) {
        if (!std::isdigit(quint8(x.at(i))) || !std::isdigit(quint8(y.at(i)))) return false;
    }
    return y.toLongLong() - x.toLongLong() <= kGap;
}

// A set statement over ranges: each key is `leading` values matched by
// equality and a last value matched by a range. Keys are sorted and close
// ones share a range; the ranges go kRanges to an execution, unused places
// holding an empty range. Rows of ids or numbers inside a range that no key
// asked for come too. Prepared on its first use.
class SetQuery {
public:
    static constexpr int kRanges = 32;

    SetQuery(DbConnection& connection, QByteArray sql, int leading)
        : connection_(connection), sql_(std::move(sql)), leading_(leading) {}

    // Whether every value of the key can be sent; a key that cannot is
    // one that no row matches.
    bool fits(const std::vector<Value>& key)
    {
        prepare();
        for (size_t i = 0; i < key.size(); ++i) {
            if (!statement_->fits(int(i < size_t(leading_) ? i : size_t(leading_)), key[i])) return false;
        }
        return true;
    }

    std::vector<Row> run(std::vector<std::vector<Value>> keys)
    {
        std::vector<Row> rows;
        if (keys.empty()) return rows;
        prepare();
        const size_t last = size_t(leading_);
        std::sort(keys.begin(), keys.end(), [&](const std::vector<Value>& a, const std::vector<Value>& b) {
            for (size_t i = 0; i <= last; ++i) {
                if (const int c = compareValues(a[i], b[i])) return c < 0;
            }
            return false;
        });
        // Ranges: leading values, then low and high.
        std::vector<std::vector<Value>> ranges;
        for (const std::vector<Value>& key : keys) {
            std::vector<Value>* open = ranges.empty() ? nullptr : &ranges.back();
            bool sameLeading = open;
            for (size_t i = 0; sameLeading && i < last; ++i) sameLeading = compareValues((*open)[i], key[i]) == 0;
            if (sameLeading && near((*open)[last + 1], key[last])) {
                (*open)[last + 1] = key[last];
                continue;
            }
            std::vector<Value> range(key.begin(), key.begin() + leading_);
            range.push_back(key[last]);
            range.push_back(key[last]);
            ranges.push_back(std::move(range));
        }
        std::vector<Value> empty = ranges.front();
        const bool whole = empty[last].kind == Value::Int;
        empty[last] = whole ? Value::integer(1) : Value::bytes("1");
        empty[last + 1] = whole ? Value::integer(0) : Value::bytes("0");
        for (size_t from = 0; from < ranges.size(); from += kRanges) {
            std::vector<Value> values;
            for (size_t r = from; r < from + kRanges; ++r) {
                const std::vector<Value>& range = r < ranges.size() ? ranges[r] : empty;
                values.insert(values.end(), range.begin(), range.end());
            }
            std::vector<Row> part = statement_->execute(connection_.statementTransaction(), values);
            rows.insert(rows.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
        }
        return rows;
    }

private:
    // A statement lives on the attachment it was prepared on: a connection
    // that has lost its link is not switched on again here.
    void prepare()
    {
        if (statement_ && !connection_.Connected())
            throw EDatabaseError(QStringLiteral("%1: The connection is lost").arg(connection_.objectName()));
        if (!statement_) statement_ = std::make_unique<fb::Statement>(connection_.statementTransaction(), sql_);
    }

    DbConnection& connection_;
    QByteArray sql_;
    int leading_;
    std::unique_ptr<fb::Statement> statement_;
};

std::vector<std::vector<Value>> idKeys(const std::vector<AuditRow>& rows, const IdSet& only = {})
{
    IdSet seen;
    std::vector<std::vector<Value>> keys;
    for (const AuditRow& r : rows) {
        if (r.id && (only.empty() || only.count(*r.id)) && seen.insert(*r.id).second)
            keys.push_back({Value::integer(*r.id)});
    }
    return keys;
}

// --- Documents by prefix and number --------------------------------------------

class DocumentReader : public SetReader {
public:
    DocumentReader(int type, DbConnection& origin, DbConnection& destination)
        : comparison_(*documentComparison(type)), sums_(documentSumsLines(type)),
          origin_(origin, documentOriginSet(type, SetQuery::kRanges), 0),
          destination_(destination, documentDestinationSet(type, SetQuery::kRanges), 1)
    {
    }

    void read(const std::vector<AuditRow>& rows) override
    {
        rows_ = rows;
        rowKeys_.clear();
        originValues_.clear();
        destinationValues_.clear();
        for (Row& r : origin_.run(idKeys(rows))) originValues_.emplace(asInteger(r[0]), std::move(r[1]));

        // Prefix and number of each row, trailing blanks aside.
        rowKeys_.reserve(rows.size());
        for (const AuditRow& r : rows) {
            const CodeParts parts = splitCode(r.code, comparison_.width);
            rowKeys_.push_back(Key{keyText(parts.prefix), keyText(parts.number)});
        }

        std::vector<std::vector<Value>> keys;
        KeySet asked;
        for (size_t i = 0; i < rows.size(); ++i) {
            const AuditRow& r = rows[i];
            if (!r.id || (!sums_ && !originValues_.count(*r.id))) continue;
            const Key& key = rowKeys_[i];
            std::vector<Value> values{Value::bytes(key[0]), Value::bytes(key[1])};
            if (asked.insert(key).second && destination_.fits(values)) keys.push_back(std::move(values));
        }
        for (Row& r : destination_.run(std::move(keys))) {
            Destination& d = destinationValues_[keyOf(r, 0, 2)];
            if (sums_) {
                addTo(d.value, r[2]);
                continue;
            }
            // The first record in storage order, as a single lookup returns.
            const quint64 record = recordNumber(r[3]);
            if (!d.record || record < *d.record) {
                d.record = record;
                d.value = std::move(r[2]);
            }
        }
    }

    QByteArray line(size_t index) const override
    {
        const AuditRow& r = rows_.at(index);
        if (!r.id) return {};
        const auto origin = originValues_.find(*r.id);
        if (origin == originValues_.end() && !sums_) return {};
        const auto destination = destinationValues_.find(rowKeys_.at(index));
        const bool found = destination != destinationValues_.end();
        return joined({r.code, r.date, origin == originValues_.end() ? QByteArray() : Field::textOf(origin->second),
                       found ? Field::textOf(destination->second.value) : sums_ ? QByteArray() : noEncontrado});
    }

private:
    // Sums of documents that share a prefix and number (trailing blanks
    // aside) come in separate groups; they add up to the single sum.
    static void addTo(Value& total, const Value& part)
    {
        if (part.isNull()) return;
        if (total.isNull()) total = part;
        else if (total.kind == part.kind && total.scale == part.scale && total.kind != Value::Float) total.i += part.i;
        else if (total.kind == Value::Float && part.kind == Value::Float) total.d += part.d;
    }

    const DocumentComparison& comparison_;
    const bool sums_;
    SetQuery origin_, destination_;
    std::vector<AuditRow> rows_;
    std::vector<Key> rowKeys_;
    struct Destination {
        std::optional<quint64> record;   // of the value taken; none for sums
        Value value;
    };
    std::unordered_map<qint32, Value> originValues_;
    KeyMap<Destination> destinationValues_;
};

// --- Vouchers ------------------------------------------------------------------

class VoucherReader : public SetReader {
public:
    VoucherReader(DbConnection& origin, DbConnection& destination)
        : headers_(origin, voucherHeaderSet(SetQuery::kRanges), 0),
          lookup_(destination, voucherLookupSet(SetQuery::kRanges), 2),
          originSums_(origin, voucherSumsSet(SetQuery::kRanges), 0),
          destinationSums_(destination, voucherSumsSet(SetQuery::kRanges), 0)
    {
    }

    void read(const std::vector<AuditRow>& rows) override
    {
        rows_ = rows;
        header_.clear();
        match_.clear();
        originSumsOf_.clear();
        destinationSumsOf_.clear();
        for (Row& r : headers_.run(idKeys(rows))) {
            const qint32 id = asInteger(r[0]);
            if (!header_.count(id)) header_.emplace(id, Header{Row(r.begin() + 1, r.end()), keyOf(r, 2, 3)});
        }

        std::vector<std::vector<Value>> keys;
        KeySet asked;
        for (const auto& [id, header] : header_) {
            const Key& key = header.key;
            std::vector<Value> values{Value::bytes(key[0]), Value::bytes(key[1]), Value::bytes(key[2])};
            if (asked.insert(key).second && lookup_.fits(values)) keys.push_back(std::move(values));
        }
        KeyMap<quint64> firstRecord;
        for (const Row& r : lookup_.run(std::move(keys))) {
            Key key = keyOf(r, 0, 3);
            const quint64 record = recordNumber(r[4]);
            auto [seen, added] = firstRecord.try_emplace(key, record);
            if (added || record < seen->second) {
                seen->second = record;
                match_[std::move(key)] = asInteger(r[3]);
            }
        }

        IdSet found, destinationIds;
        for (const auto& [id, header] : header_) {
            const auto m = match_.find(header.key);
            if (m == match_.end()) continue;
            found.insert(id);
            destinationIds.insert(m->second);
        }
        if (found.empty()) return;
        for (Row& r : originSums_.run(idKeys(rows, found))) originSumsOf_.emplace(asInteger(r[0]), std::move(r));
        std::vector<std::vector<Value>> ids;
        for (qint32 id : destinationIds) ids.push_back({Value::integer(id)});
        for (Row& r : destinationSums_.run(std::move(ids))) destinationSumsOf_.emplace(asInteger(r[0]), std::move(r));
    }

    QByteArray line(size_t index) const override
    {
        const AuditRow& r = rows_.at(index);
        if (!r.id) return {};
        const auto header = header_.find(*r.id);
        if (header == header_.end()) return {};
        const auto m = match_.find(header->second.key);
        if (m == match_.end())
            return joined({r.code, r.date, Field::textOf(header->second.row.at(0)),
                           Field::textOf(header->second.row.at(1)), noEncontrado, noEncontrado});
        const auto [originTotal, originCount] = sums(originSumsOf_, *r.id);
        const auto [destinationTotal, destinationCount] = sums(destinationSumsOf_, m->second);
        return joined({r.code, r.date, originTotal, originCount, destinationTotal, destinationCount});
    }

private:
    // A header's columns after the id, and its voucher type, prefix and
    // number (header columns 2 to 4) as a lookup key.
    struct Header {
        Row row;
        Key key;
    };

    static std::pair<QByteArray, QByteArray> sums(const std::unordered_map<qint32, Row>& of, qint32 id)
    {
        const auto s = of.find(id);
        if (s == of.end()) return {};
        return {Field::textOf(s->second.at(1)), Field::textOf(s->second.at(2))};
    }

    SetQuery headers_, lookup_, originSums_, destinationSums_;
    std::vector<AuditRow> rows_;
    std::unordered_map<qint32, Header> header_;
    KeyMap<qint32> match_;
    std::unordered_map<qint32, Row> originSumsOf_;
    std::unordered_map<qint32, Row> destinationSumsOf_;
};

} // namespace

std::unique_ptr<SetReader> makeSetReader(int type, DbConnection& origin, DbConnection& destination)
{
    if (type == 1) return std::make_unique<VoucherReader>(origin, destination);
    if (documentComparison(type)) return std::make_unique<DocumentReader>(type, origin, destination);
    return nullptr;
}
