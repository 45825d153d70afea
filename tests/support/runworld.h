#pragma once
// What the run's differential tests share: company schemas with other
// column types, seeded company data as isql scripts, and an oracle that
// sends the single-document statements as text, one audit row after another.
#include "platform/connections.h"

#include <QByteArray>
#include <QDate>
#include <QRandomGenerator>
#include <QString>
#include <optional>
#include <vector>

// Column types of a company database; an empty entry keeps company.sql's.
struct CompanyColumns {
    const char* number = "";          // document numbers <code>_NUMERO
    const char* prefix = "";          // PREF_PRE
    const char* voucherType = "";     // TICO_COD
    const char* voucherPrefix = "";   // PRCO_PREF
    const char* voucherNumber = "";   // ENCO_NUMERO
    const char* id = "";              // document ids, also in the lines tables, and ENCO_CONSEC
    const char* value = "";           // totals, amounts, CODE_DEBITO, CODE_CREDITO
};

// company.sql with those column types.
QString companySchema(const CompanyColumns& columns);

struct DocumentKind {
    int type;
    const char* table;
    const char* code;    // column prefix: <code>_ID, <code>_NUMERO
    const char* value;   // value column, of the lines table for 11 and 13
    const char* lines;   // lines table, or nullptr
    int width;
    const char* originText;        // followed by the document id
    const char* destinationHead;   // followed by the quoted prefix
    const char* numberClause;      // followed by the quoted number
};

extern const std::vector<DocumentKind> documentKinds;

using Text = std::optional<QByteArray>;   // nullopt: NULL

// Seeded data of an origin and a destination company, as isql scripts. The
// keys and values are drawn so that the single-document statements run on
// companies of the given columns; with `failing`, one audit row per type
// carries a number that an integer number column cannot take.
class Generator {
public:
    Generator(quint32 seed, const CompanyColumns& origin = {}, const CompanyColumns& destination = {},
              bool failing = false);

    QString origin, destination;
    int auditId = 1;

    void document(const DocumentKind& k, int documents, int auditRows);
    void vouchers(int count, int auditRows);
    void audit(int type, const Text& iddoc, const Text& code);

private:
    bool chance(int percent) { return int(rng_.bounded(100)) < percent; }
    QByteArray pick(const QList<QByteArray>& list) { return list.at(rng_.bounded(int(list.size()))); }
    QByteArray numberText(int width);
    QByteArray junk(int length);
    QByteArray swapCase(QByteArray s);
    QString amount();
    QString details(const QString& voucher);
    QString documentInsert(const DocumentKind& k, int id, const Text& prefix, const Text& number, bool isOrigin);
    void auditInRange(int type, const QByteArray& iddoc, const Text& code);
    void idsOutOfRange(int type, const Text& code);

    bool numericNumber_, numericPrefix_, numericVoucherType_, numericVoucherPrefix_, numericVoucherNumber_;
    bool failing_;
    QByteArray value_;
    QList<QByteArray> prefixes_;
    QByteArray enye_, enyeLower_;   // Ñ and ñ in the bytes the text columns take
    QRandomGenerator rng_;
};

// The report that the single-document statements give, sent as text for each
// audit row, and the message of the statement that failed, if one did (the
// report then holds the lines of the rows before it). An audit row without a
// document id gets no line.
struct OracleReport {
    QByteArray lines;
    QString error;
};

class Oracle {
public:
    Oracle(SqlConnection& origin, SqlConnection& destination) : origin_(origin), destination_(destination) {}

    OracleReport report(int type, QDate first, QDate last);

private:
    QList<QByteArray> voucher(const QByteArray& id, const QByteArray& code, const QByteArray& date);

    SqlConnection& origin_;
    SqlConnection& destination_;
};

// Connects `connection` as SYSDBA to `remoteName`.
void connectAsSysdba(SqlConnection& connection, const QString& remoteName, const QString& password);
