#pragma once
// Readers of the reconciliation run: the origin and destination figures of a
// batch of audit rows, each kind of read one statement prepared once per
// reader and run once per batch, and the report line of each row. Every
// value is matched by the database, as the single-row statements match it.
// A reader holds its statements until it is destroyed, which must happen
// before its connections close.
#include <QByteArray>
#include <memory>
#include <optional>
#include <vector>

class DbConnection;

// Audit rows that the run reads together: the first batch is small, so that
// lines come soon; each next one doubles, up to the last size.
constexpr int kFirstBatch = 1024;
constexpr int kLastBatch = 16384;

struct AuditRow {
    std::optional<QByteArray> id;   // text of AUDI_IDDOC; none when NULL
    QByteArray code;            // text of AUDI_COD
    QByteArray date;            // text of AUDI_FECHA
};

class SetReader {
public:
    virtual ~SetReader() = default;
    // Starts reading the figures of the rows on threads of the reader's own
    // (the origin through an attachment of the reader's own); finish() waits
    // for them. The caller leaves the destination connection alone
    // meanwhile. A failure raises in finish() and leaves no lines; no thread
    // of the reader runs after finish() or its destruction.
    virtual void read(const std::vector<AuditRow>& rows) = 0;
    virtual void finish() = 0;
    // Report line of the index-th row of the last read, its fields joined
    // by commas and without the line break; empty when the row gets none.
    virtual QByteArray line(size_t index) const = 0;
};

// The reader of a type code: vouchers (1) or documents by prefix and number
// (11 to 62); nullptr for a type without a comparison.
std::unique_ptr<SetReader> makeSetReader(int type, DbConnection& origin, DbConnection& destination);
