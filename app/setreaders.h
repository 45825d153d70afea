#pragma once
// Readers of the reconciliation run: the origin and destination figures of a
// batch of audit rows, read in sets with statements prepared once per
// reader, and the report line of each row. A reader holds its statements
// until it is destroyed, which must happen before its connections close.
#include <QByteArray>
#include <memory>
#include <optional>
#include <vector>

class DbConnection;

// Audit rows that the run reads together; a read takes any number.
constexpr int kSetBatch = 1024;

struct AuditRow {
    std::optional<qint32> id;   // AUDI_IDDOC; none when NULL
    QByteArray code;            // text of AUDI_COD
    QByteArray date;            // text of AUDI_FECHA
};

class SetReader {
public:
    virtual ~SetReader() = default;
    // Reads the figures of the rows; every statement of the batch runs
    // here, none while the lines are taken.
    virtual void read(const std::vector<AuditRow>& rows) = 0;
    // Report line of the index-th row of the last read, its fields joined
    // by commas and without the line break; empty when the row gets none.
    virtual QByteArray line(size_t index) const = 0;
};

// The reader of a type code: vouchers (1) or documents by prefix and number
// (11 to 62); nullptr for a type without a comparison.
std::unique_ptr<SetReader> makeSetReader(int type, DbConnection& origin, DbConnection& destination);
