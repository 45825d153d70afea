#pragma once
// The lower bound of a type 21 run's data work, written with the Firebird
// client's object interface directly: one origin statement joining the audit
// rows with their purchase invoices (the audit statement's filter and order),
// one read of every destination purchase invoice, matched in memory and
// written as the report's lines.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <functional>

namespace Firebird {
class IAttachment;
class ITransaction;
}

struct DirectLogin {
    QByteArray database;
    QByteArray user;
    QByteArray password;
};

class LowerBound {
public:
    // Shows the row line (type, operation, date) and the position of the bar.
    using Display = std::function<void(const QByteArray& rowLine, long long position)>;

    // Attaches the origin and starts its transaction, as choosing the company
    // does before a run.
    explicit LowerBound(const DirectLogin& origin);
    ~LowerBound();
    LowerBound(const LowerBound&) = delete;
    LowerBound& operator=(const LowerBound&) = delete;

    // The destination's invoices have INTEGER numbers and case-insensitive
    // prefixes (the benchmark's schema variant): keys compare as the
    // database compares them.
    bool integerNumbers = false;

    struct Result {
        long long rows = 0;    // audit rows walked
        long long lines = 0;   // lines written
    };

    // Attaches the destination, reads both sides, appends the lines to
    // reportPath and detaches. With a display, it is shown at most every
    // 16 ms and after the last row.
    Result run(const DirectLogin& destination, QDate first, QDate last, const QString& reportPath,
               const Display& display = {});

private:
    Firebird::IAttachment* origin_ = nullptr;
    Firebird::ITransaction* originTr_ = nullptr;
};
