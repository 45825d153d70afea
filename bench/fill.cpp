/*
 * Generates Firebird scripts that fill an origin and a destination company database with matching
 * but deliberately differing documents and their audit trail, then runs them through the server.
 * Filler adds one EXECUTE BLOCK per document type to its origin and destination strings.
 * fillDatabases sends each pair to its database and clears the strings, while Filler's nextAuditId
 * carries on so audit ids keep rising across every block. The purchase invoices go in parts of a
 * million rows, the smaller types follow in one script, and the indexes come only after all rows
 * exist.
 */
#include "fill.h"
#include "firebirdserver.h"

#include <algorithm>

namespace {

QString block(const QString& body)
{
    // Switching the terminator to ^ keeps the semicolons inside the body within one EXECUTE BLOCK
    // statement; the closing SET TERM restores ; so whatever follows in the script parses as
    // usual.
    return QStringLiteral("SET TERM ^ ;\nEXECUTE BLOCK AS\n") + body + QStringLiteral("^\nSET TERM ; ^\n");
}

// Audit row of document :i of a type, with its code and operation; the
// date is a day of the benchmark's month unless another is given.
QString auditInsert(int type, const QString& codeExpression, const QString& operation,
                    const QString& date = QString())
{
    // The default spreads rows over a 31-day month, e.g. i = 40 gives MOD 9, so kFirst plus nine
    // days.
    const QString day = date.isEmpty()
        ? QStringLiteral("DATE '%1' + MOD(:i, 31)").arg(kFirst.toString(Qt::ISODate)) : date;
    // The id comes from the block variable a, which the row then increments, so every caller must
    // declare a and seed it with the next free audit id. The time adds MOD(i * 7, 36000) seconds
    // to 07:00, which keeps it within ten hours. The chained arg calls fill %1 with the date, %2
    // the type, %3 the operation and %4 the code.
    return QStringLiteral(
               "INSERT INTO AUDITORIA (AUDI_ID, AUDI_USUARIO, AUDI_FECHA, AUDI_HORA, TIDO_COD, AUDI_IDDOC, "
               "AUDI_OPER, AUDI_COD) VALUES (:a, 'BENCH', %1, TIME '07:00:00' + MOD(:i * 7, 36000), "
               "%2, :i, %3, %4); a = a + 1;\n")
        .arg(day).arg(type).arg(operation, codeExpression);
}

// Document i: missing in the destination when MOD(i, 4) = 1, other figures
// when MOD(i, 4) = 2, without origin document when MOD(i, 20) = 0; every
// tenth audit row an update, and for every 25th document a deletion (never
// selected) and an insert in the month before (out of range).
struct Filler {
    // Accumulated script text for each side; fillDatabases executes and clears both after each
    // batch.
    QString origin, destination;
    // First AUDI_ID for the next origin block; each method advances it by exactly the number of
    // audit rows its block inserts.
    int nextAuditId = 1;
    // Set for the integer-number variant: destination prefixes are then written in lower case,
    // while the origin audit codes keep the upper-case ones.
    bool lowerDestinationPrefix = false;

    QString destinationPrefix(const char* pref) const
    {
        return lowerDestinationPrefix ? QString::fromLatin1(pref).toLower() : QString::fromLatin1(pref);
    }

    // Documents first to last.
    void simple(int type, const char* table, const char* prefix, const char* value, const char* pref, int width,
                int first, int last)
    {
        const int count = last - first + 1;
        // The number is the zero-padded text of i, e.g. width 6 and i = 42 give '000042', so the
        // audit code is 'FC000042'.
        const QString number = QStringLiteral("LPAD(CAST(:i AS VARCHAR(10)), %1, '0')").arg(width);
        const QString code = QStringLiteral("'%1' || %2").arg(QLatin1String(pref), number);
        // Origin: document i unless MOD(i, 20) = 0, but one audit row for every i, so documents
        // 20, 40 and so on are audited yet absent. Row 43 is logged as an update, and i = 50 adds
        // a 'D' row and an 'I' row dated the day before kFirst. The chained arg calls fill %1 to
        // %11 in order.
        origin += block(QStringLiteral(
            "DECLARE i INTEGER = %11; DECLARE a INTEGER = %1;\nBEGIN\n WHILE (i <= %2) DO BEGIN\n"
            "  IF (MOD(i, 20) <> 0) THEN INSERT INTO %3 (%4_ID, PREF_PRE, %4_NUMERO, %5) "
            "VALUES (:i, '%6', %7, :i * 10.25);\n  %8"
            "  IF (MOD(i, 25) = 0) THEN BEGIN %9 %10 END\n  i = i + 1;\n END\nEND")
                .arg(nextAuditId).arg(last).arg(QLatin1String(table), QLatin1String(prefix), QLatin1String(value),
                                                    QLatin1String(pref), number)
                .arg(auditInsert(type, code, QStringLiteral("IIF(MOD(:i, 10) = 3, 'U', 'I')")),
                     auditInsert(type, code, QStringLiteral("'D'")),
                     auditInsert(type, code, QStringLiteral("'I'"),
                                 QStringLiteral("DATE '%1' - 1").arg(kFirst.toString(Qt::ISODate))))
                .arg(first));
        // Destination ids are offset by 5000000, so the two sides match only by prefix and number.
        // Document 41 (MOD 4 = 1) is left out; document 42 gets 42 * 10.25 + 1 = 431.50 against
        // 430.50 in the origin.
        destination += block(QStringLiteral(
            "DECLARE i INTEGER = %7;\nBEGIN\n WHILE (i <= %1) DO BEGIN\n"
            "  IF (MOD(i, 4) <> 1) THEN INSERT INTO %2 (%3_ID, PREF_PRE, %3_NUMERO, %4) "
            "VALUES (:i + 5000000, '%5', %6, :i * 10.25 + IIF(MOD(:i, 4) = 2, 1, 0));\n  i = i + 1;\n END\nEND")
                               .arg(last).arg(QLatin1String(table), QLatin1String(prefix), QLatin1String(value),
                                               destinationPrefix(pref), number)
                               .arg(first));
        // One audit row per i plus two per multiple of 25 in first..last; e.g. first 1000001 and
        // last 2000000 add 1000000 + 2 * (80000 - 40000).
        nextAuditId += count + 2 * (last / 25 - (first - 1) / 25);
    }

    // Goods receipts: two lines in the origin, one in the destination.
    void receipts(int count)
    {
        const QString number = QStringLiteral("LPAD(CAST(:i AS VARCHAR(10)), 6, '0')");
        // Every i gets one type-11 insert audit row, even when MOD(i, 20) = 0 leaves the receipt
        // itself out.
        origin += block(QStringLiteral(
            "DECLARE i INTEGER = 1; DECLARE a INTEGER = %1;\nBEGIN\n WHILE (i <= %2) DO BEGIN\n"
            "  IF (MOD(i, 20) <> 0) THEN BEGIN\n"
            "   INSERT INTO ENTRADAS (ENTR_ID, PREF_PRE, ENTR_NUMERO) VALUES (:i, 'EN', %3);\n"
            "   INSERT INTO ENTRADAS_DETALLE (ENDE_ID, ENTR_ID, ENDE_TOTAL) VALUES (:i * 2, :i, :i * 4);\n"
            "   INSERT INTO ENTRADAS_DETALLE (ENDE_ID, ENTR_ID, ENDE_TOTAL) VALUES (:i * 2 + 1, :i, :i * 6.25);\n"
            "  END\n  %4  i = i + 1;\n END\nEND")
                            .arg(nextAuditId).arg(count).arg(number)
                            .arg(auditInsert(11, "'EN' || " + number, QStringLiteral("'I'"))));
        // The single destination line carries i * 10.25, the sum of the origin's i * 4 and i *
        // 6.25 lines, plus 1 when MOD(i, 4) = 2.
        destination += block(QStringLiteral(
            "DECLARE i INTEGER = 1;\nBEGIN\n WHILE (i <= %1) DO BEGIN\n"
            "  IF (MOD(i, 4) <> 1) THEN BEGIN\n"
            "   INSERT INTO ENTRADAS (ENTR_ID, PREF_PRE, ENTR_NUMERO) VALUES (:i + 5000000, '%3', %2);\n"
            "   INSERT INTO ENTRADAS_DETALLE (ENDE_ID, ENTR_ID, ENDE_TOTAL) "
            "VALUES (:i, :i + 5000000, :i * 10.25 + IIF(MOD(:i, 4) = 2, 1, 0));\n"
            "  END\n  i = i + 1;\n END\nEND")
                                 .arg(count).arg(number, destinationPrefix("EN")));
        // One audit row per receipt and no deletion rows.
        nextAuditId += count;
    }

    // Vouchers: header and two lines on both sides.
    void vouchers(int count)
    {
        const QString number = QStringLiteral("LPAD(CAST(:i AS VARCHAR(10)), 6, '0')");
        // Detail lines of one voucher: %1 is the header key and %2 is added to the credit; with 0
        // the credit equals the debit i * 3.5.
        const QString lines = QStringLiteral(
            "   INSERT INTO COMPROBANTE_DETALLE (CODE_ID, ENCO_CONSEC, CUEN_COD, CODE_DEBITO, CODE_CREDITO) "
            "VALUES (:i * 2, %1, '220505', :i * 3.5, 0);\n"
            "   INSERT INTO COMPROBANTE_DETALLE (CODE_ID, ENCO_CONSEC, CUEN_COD, CODE_DEBITO, CODE_CREDITO) "
            "VALUES (:i * 2 + 1, %1, '111005', 0, :i * 3.5 + %2);\n");
        // Origin vouchers balance and each i gets one type-1 insert audit row.
        origin += block(QStringLiteral(
            "DECLARE i INTEGER = 1; DECLARE a INTEGER = %1;\nBEGIN\n WHILE (i <= %2) DO BEGIN\n"
            "  IF (MOD(i, 20) <> 0) THEN BEGIN\n"
            "   INSERT INTO COMPROBANTE_ENCABEZADO (ENCO_CONSEC, TICO_COD, PRCO_PREF, ENCO_NUMERO) "
            "VALUES (:i, 'CE', 'P1', %3);\n%4"
            "  END\n  %5  i = i + 1;\n END\nEND")
                            .arg(nextAuditId).arg(count).arg(number, lines.arg(QStringLiteral(":i"), QStringLiteral("0")))
                            .arg(auditInsert(1, "'CE' || " + number, QStringLiteral("'I'"))));
        // Destination headers are offset by 5000000, and when MOD(i, 4) = 2 the credit line is 1
        // more than the debit.
        destination += block(QStringLiteral(
            "DECLARE i INTEGER = 1;\nBEGIN\n WHILE (i <= %1) DO BEGIN\n"
            "  IF (MOD(i, 4) <> 1) THEN BEGIN\n"
            "   INSERT INTO COMPROBANTE_ENCABEZADO (ENCO_CONSEC, TICO_COD, PRCO_PREF, ENCO_NUMERO) "
            "VALUES (:i + 5000000, 'CE', 'P1', %2);\n%3"
            "  END\n  i = i + 1;\n END\nEND")
                                 .arg(count).arg(number, lines.arg(QStringLiteral(":i + 5000000"),
                                                                   QStringLiteral("IIF(MOD(:i, 4) = 2, 1, 0)"))));
        // One audit row per voucher, none for deletions.
        nextAuditId += count;
    }
};

// The indexes that a company database of the product has for these lookups
// (the test schema leaves them out).
const char* const kOriginIndexes =
    "CREATE INDEX IX_AUDI_TIPO ON AUDITORIA (TIDO_COD);"
    "CREATE INDEX IX_ENDE_ENTR ON ENTRADAS_DETALLE (ENTR_ID);"
    "CREATE INDEX IX_CODE_ENCO ON COMPROBANTE_DETALLE (ENCO_CONSEC);";
const char* const kDestinationIndexes =
    "CREATE INDEX IX_FACO_NUM ON FACTURAS_COMPRA (PREF_PRE, FACO_NUMERO);"
    "CREATE INDEX IX_FACT_NUM ON FACTURAS (PREF_PRE, FACT_NUMERO);"
    "CREATE INDEX IX_ENTR_NUM ON ENTRADAS (PREF_PRE, ENTR_NUMERO);"
    "CREATE INDEX IX_ENDE_ENTR ON ENTRADAS_DETALLE (ENTR_ID);"
    "CREATE INDEX IX_ENCO_NUM ON COMPROBANTE_ENCABEZADO (TICO_COD, PRCO_PREF, ENCO_NUMERO);"
    "CREATE INDEX IX_CODE_ENCO ON COMPROBANTE_DETALLE (ENCO_CONSEC);";

// The schema variant: the same tables with INTEGER document numbers and
// prefixes compared without regard to case or accents.
const char* const kIntegerNumbers =
    "ALTER TABLE FACTURAS_COMPRA DROP PREF_PRE, DROP FACO_NUMERO, "
    "ADD PREF_PRE VARCHAR(4) CHARACTER SET ISO8859_1 COLLATE ES_ES_CI_AI, ADD FACO_NUMERO INTEGER;"
    "ALTER TABLE FACTURAS DROP PREF_PRE, DROP FACT_NUMERO, "
    "ADD PREF_PRE VARCHAR(4) CHARACTER SET ISO8859_1 COLLATE ES_ES_CI_AI, ADD FACT_NUMERO INTEGER;"
    "ALTER TABLE ENTRADAS DROP PREF_PRE, DROP ENTR_NUMERO, "
    "ADD PREF_PRE VARCHAR(4) CHARACTER SET ISO8859_1 COLLATE ES_ES_CI_AI, ADD ENTR_NUMERO INTEGER;";

} // namespace

void fillDatabases(FirebirdServer& server, const QString& root, int rows, bool integerNumbers)
{
    // The general database names both companies, with the codes that kOriginCode and
    // kDestinationCode hold.
    const QString general = server.createGeneral(root);
    server.execute(general, "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('001', 'Origen');"
                            "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('002', 'Destino');");
    const QString originDb = server.createCompany(root, QString::fromLatin1(kOriginCode));
    const QString destinationDb = server.createCompany(root, QString::fromLatin1(kDestinationCode));
    // The columns are replaced before any row is written, so every insert lands in the INTEGER and
    // collated columns.
    if (integerNumbers) {
        server.execute(originDb, QString::fromLatin1(kIntegerNumbers));
        server.execute(destinationDb, QString::fromLatin1(kIntegerNumbers));
    }
    // Types 31, 11 and 1 get a tenth of rows but at least one, e.g. rows = 25 gives 2 and rows = 5
    // gives 1.
    const int others = std::max(1, rows / 10);
    Filler fill;
    fill.lowerDestinationPrefix = integerNumbers;
    // In parts, each one script that the server runs in well under a minute.
    constexpr int kPart = 1000000;
    // E.g. rows = 2500000 runs 1..1000000, 1000001..2000000 and 2000001..2500000. Clearing both
    // strings after each part keeps only one part's text in memory, while nextAuditId continues.
    // With rows <= 0 no purchase invoices are written.
    for (int first = 1; first <= rows; first += kPart) {
        fill.simple(21, "FACTURAS_COMPRA", "FACO", "FACO_TOTAL", "FC", 6, first, std::min(rows, first + kPart - 1));
        server.execute(originDb, fill.origin);
        server.execute(destinationDb, fill.destination);
        fill.origin.clear();
        fill.destination.clear();
    }
    // The smaller types go in one script pair, and their audit ids follow on from the invoices'.
    fill.simple(31, "FACTURAS", "FACT", "FACT_TOTAL", "FV", 8, 1, others);
    fill.receipts(others);
    fill.vouchers(others);
    server.execute(originDb, fill.origin);
    server.execute(destinationDb, fill.destination);
    // With the indexes created after all inserts, each one is built once over the loaded rows
    // rather than kept up to date row by row.
    server.execute(originDb, QString::fromLatin1(kOriginIndexes));
    server.execute(destinationDb, QString::fromLatin1(kDestinationIndexes));
}
