/*
 * Checks the exact SQL text built by the comparison module. For each document type there is an
 * origin statement keyed by an id and a destination statement keyed by a code split into prefix
 * and number; voucher and audit statements are covered too. documentComparison looks up a type's
 * descriptor, and that descriptor's width drives splitCode; destinationStatement then takes the
 * split parts, so each data row runs lookup, split and building in that order. Cases cover ids
 * pasted as given, quotes doubled inside quoted literals, empty input and type codes that have no
 * descriptor.
 */
#include <QtTest>

#include "app/comparisons.h"
#include "platform/formats.h"

// Each _data slot feeds rows to the slot of the same name without the suffix, and QtTest runs that
// slot once per row.
class TstComparisons : public QObject {
    Q_OBJECT
private slots:
    void documentStatements_data();
    void documentStatements();
    void otherTypesHaveNone();
    void split_data();
    void split();
    void quotesInCode();
    void voucherStatements();
    void audit_data();
    void audit();
};

// Statements for id 4711 and code "PF01000123".
void TstComparisons::documentStatements_data()
{
    // The type is the document type code and the width is how many trailing characters of the code
    // form the number; origin and destination are the exact expected statements, compared byte for
    // byte.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<QByteArray>("destination");

    // The destination header table holds prefix and number, so type 11 joins detail and header.
    // Width 6 splits "PF01000123" (10 bytes) into "PF01" and "000123".
    QTest::newRow("11") << 11 << 6
        << QByteArray("select SUM(ENDE_TOTAL) from entradas_detalle where entr_id = 4711")
        << QByteArray("SELECT SUM(ENDE_TOTAL) FROM ENTRADAS_DETALLE ED, ENTRADAS E WHERE E.ENTR_ID = ED.ENTR_ID AND PREF_PRE = 'PF01' AND ENTR_NUMERO = '000123'");
    QTest::newRow("13") << 13 << 6
        << QByteArray("select SUM(TRAS_TOTAL) from trasferencias_detalle where tran_id = 4711")
        << QByteArray("SELECT SUM(TRAS_TOTAL) FROM TRASFERENCIAS_DETALLE TD, TRASFERENCIAS T WHERE T.TRAN_ID = TD.TRAN_ID AND PREF_PRE = 'PF01' AND TRAN_NUMERO = '000123'");
    QTest::newRow("21") << 21 << 6
        << QByteArray("select FACO_TOTAL from FACTURAS_COMPRA where FACO_ID = 4711")
        << QByteArray("SELECT FACO_TOTAL FROM FACTURAS_COMPRA WHERE PREF_PRE = 'PF01' AND FACO_NUMERO = '000123'");
    // Width 8 moves the boundary on the same code: the prefix keeps 10 - 8 = 2 bytes, "PF", and
    // the number is "01000123".
    QTest::newRow("31") << 31 << 8
        << QByteArray("select FACT_TOTAL from FACTURAS where FACT_ID = 4711")
        << QByteArray("SELECT FACT_TOTAL FROM FACTURAS WHERE PREF_PRE = 'PF' AND FACT_NUMERO = '01000123'");
    // The expected texts from here on keep a lower-case "from"; since the comparison is
    // byte-exact, the case must match as written.
    QTest::newRow("41") << 41 << 6
        << QByteArray("select NDCL_MONTO from NOTAS_DEBITO_CLIENTES where NDCL_ID = 4711")
        << QByteArray("SELECT NDCL_MONTO from NOTAS_DEBITO_CLIENTES WHERE PREF_PRE = 'PF01' AND NDCL_NUMERO = '000123'");
    QTest::newRow("42") << 42 << 6
        << QByteArray("select NCCL_MONTO from NOTAS_CREDITO_CLIENTES where NCCL_ID = 4711")
        << QByteArray("SELECT NCCL_MONTO from NOTAS_CREDITO_CLIENTES WHERE PREF_PRE = 'PF01' AND NCCL_NUMERO = '000123'");
    QTest::newRow("51") << 51 << 6
        << QByteArray("select NDPR_MONTO from NOTAS_DEBITO_PROVEEDOR where NDPR_ID = 4711")
        << QByteArray("SELECT NDPR_MONTO from NOTAS_DEBITO_PROVEEDOR WHERE PREF_PRE = 'PF01' AND NDPR_NUMERO = '000123'");
    QTest::newRow("52") << 52 << 6
        << QByteArray("select NCPR_MONTO from NOTAS_CREDITO_PROVEEDOR where NCPR_ID = 4711")
        << QByteArray("SELECT NCPR_MONTO from NOTAS_CREDITO_PROVEEDOR WHERE PREF_PRE = 'PF01' AND NCPR_NUMERO = '000123'");
    QTest::newRow("61") << 61 << 6
        << QByteArray("select RECA_MONTO from RECIBOS_CAJA where RECA_ID = 4711")
        << QByteArray("SELECT RECA_MONTO FROM RECIBOS_CAJA WHERE PREF_PRE = 'PF01' AND RECA_NUMERO = '000123'");
    QTest::newRow("62") << 62 << 6
        << QByteArray("select EGRE_MONTO from EGRESOS where EGRE_ID = 4711")
        << QByteArray("SELECT EGRE_MONTO from EGRESOS WHERE PREF_PRE = 'PF01' AND EGRE_NUMERO = '000123'");
}

void TstComparisons::documentStatements()
{
    QFETCH(int, type);
    QFETCH(int, width);
    QFETCH(QByteArray, origin);
    QFETCH(QByteArray, destination);
    // A null pointer means no descriptor for the type (see otherTypesHaveNone), so the QVERIFY
    // guards the dereferences below.
    const DocumentComparison* c = documentComparison(type);
    QVERIFY(c);
    QCOMPARE(c->type, type);
    QCOMPARE(c->width, width);
    // The id goes in as text and appears unquoted after "=".
    QCOMPARE(originStatement(*c, "4711"), origin);
    // The split uses the descriptor's own width, so changing a width changes where the prefix ends
    // in the destination statement.
    QCOMPARE(destinationStatement(*c, splitCode("PF01000123", c->width)), destination);
    // A NULL id gives an empty text: the statement ends with "= ".
    QVERIFY(originStatement(*c, QByteArray()).endsWith(" = "));
}

void TstComparisons::otherTypesHaveNone()
{
    // Nearby codes, zero, a negative and a three-digit value all lack a descriptor; the failure
    // message names the type that broke.
    for (int type : {1, 0, 12, 22, 63, -11, 111})
        QVERIFY2(!documentComparison(type), QByteArray::number(type));
}

void TstComparisons::split_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QByteArray>("number");
    QTest::newRow("10 chars, W 6") << QByteArray("ABCD123456") << 6 << QByteArray("ABCD") << QByteArray("123456");
    // Same ten bytes with width 8: the prefix is the first 10 - 8 = 2 bytes, "AB".
    QTest::newRow("10 chars, W 8") << QByteArray("ABCD123456") << 8 << QByteArray("AB") << QByteArray("CD123456");
    // A code no longer than the width is all number, and the prefix is empty.
    QTest::newRow("exactly W") << QByteArray("123456") << 6 << QByteArray() << QByteArray("123456");
    QTest::newRow("exactly W 8") << QByteArray("12345678") << 8 << QByteArray() << QByteArray("12345678");
    QTest::newRow("shorter") << QByteArray("1234") << 6 << QByteArray() << QByteArray("1234");
    QTest::newRow("one over") << QByteArray("X123456") << 6 << QByteArray("X") << QByteArray("123456");
    QTest::newRow("empty") << QByteArray() << 6 << QByteArray() << QByteArray();
    // splitCode keeps a quote as is; quotes are doubled only when a statement is built.
    QTest::newRow("quote in prefix") << QByteArray("O'B123456") << 6 << QByteArray("O'B") << QByteArray("123456");
}

void TstComparisons::split()
{
    QFETCH(QByteArray, code);
    QFETCH(int, width);
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, number);
    const CodeParts parts = splitCode(code, width);
    QCOMPARE(parts.prefix, prefix);
    QCOMPARE(parts.number, number);
    // Whatever the width, prefix followed by number must give back the code, so no byte is lost or
    // repeated.
    QCOMPARE(parts.prefix + parts.number, code);
}

void TstComparisons::quotesInCode()
{
    // Dereferenced without a check because type 21 has a descriptor in the rows above.
    const DocumentComparison& c21 = *documentComparison(21);
    QCOMPARE(destinationStatement(c21, splitCode("O'B123456", 6)),
             QByteArray("SELECT FACO_TOTAL FROM FACTURAS_COMPRA WHERE PREF_PRE = 'O''B' AND FACO_NUMERO = '123456'"));
    // "AB12'456" is 8 bytes, so width 6 gives the prefix "AB". The quote lands in the number and
    // is doubled there.
    QCOMPARE(destinationStatement(c21, splitCode("AB12'456", 6)),
             QByteArray("SELECT FACO_TOTAL FROM FACTURAS_COMPRA WHERE PREF_PRE = 'AB' AND FACO_NUMERO = '12''456'"));
    // An empty code still produces both clauses, each with an empty quoted literal.
    QCOMPARE(destinationStatement(c21, splitCode("", 6)),
             QByteArray("SELECT FACO_TOTAL FROM FACTURAS_COMPRA WHERE PREF_PRE = '' AND FACO_NUMERO = ''"));
    QCOMPARE(destinationStatement(*documentComparison(31), splitCode("12345678", 8)),
             QByteArray("SELECT FACT_TOTAL FROM FACTURAS WHERE PREF_PRE = '' AND FACT_NUMERO = '12345678'"));
}

void TstComparisons::voucherStatements()
{
    // The header and sums statements paste their argument unquoted: empty text leaves the
    // statement ending in "= ", and "-3" passes through as written.
    QCOMPARE(voucherHeaderStatement("77"),
             QByteArray("select * from comprobante_encabezado where enco_consec = 77"));
    QCOMPARE(voucherHeaderStatement(""),
             QByteArray("select * from comprobante_encabezado where enco_consec = "));
    // The lookup statement quotes all three values and doubles any quote inside them.
    QCOMPARE(voucherLookupStatement("1", "CP", "000123"),
             QByteArray("SELECT ENCO_CONSEC FROM COMPROBANTE_ENCABEZADO WHERE TICO_COD = '1' AND PRCO_PREF = 'CP' AND ENCO_NUMERO = '000123'"));
    QCOMPARE(voucherLookupStatement("", "C'P", ""),
             QByteArray("SELECT ENCO_CONSEC FROM COMPROBANTE_ENCABEZADO WHERE TICO_COD = '' AND PRCO_PREF = 'C''P' AND ENCO_NUMERO = ''"));
    QCOMPARE(voucherSumsStatement("77"),
             QByteArray("select SUM(CODE_DEBITO), SUM(CODE_CREDITO) from comprobante_detalle where enco_consec = 77"));
    QCOMPARE(voucherSumsStatement("-3"),
             QByteArray("select SUM(CODE_DEBITO), SUM(CODE_CREDITO) from comprobante_detalle where enco_consec = -3"));
}

void TstComparisons::audit_data()
{
    // The type is a text argument, and the two dates become the lower and upper AUDI_FECHA bounds
    // in year-month-day form.
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("21") << QByteArray("21") << QDate(2024, 2, 1) << QDate(2024, 2, 29)
        << QByteArray("SELECT * FROM AUDITORIA WHERE TIDO_COD = 21 AND ((AUDI_OPER = 'I') OR (AUDI_OPER = 'U')) AND AUDI_FECHA >= '2024-02-01' AND AUDI_FECHA <= '2024-02-29' ORDER BY AUDI_IDDOC, AUDI_FECHA, AUDI_HORA");
    // The type is pasted as typed, leading zero included, with no numeric conversion.
    QTest::newRow("leading zero as typed") << QByteArray("021") << QDate(2023, 12, 5) << QDate(2024, 1, 31)
        << QByteArray("SELECT * FROM AUDITORIA WHERE TIDO_COD = 021 AND ((AUDI_OPER = 'I') OR (AUDI_OPER = 'U')) AND AUDI_FECHA >= '2023-12-05' AND AUDI_FECHA <= '2024-01-31' ORDER BY AUDI_IDDOC, AUDI_FECHA, AUDI_HORA");
    // A first date later than the last date is not swapped; the bounds keep the given order.
    QTest::newRow("negative") << QByteArray("-1") << QDate(2024, 3, 31) << QDate(2024, 3, 1)
        << QByteArray("SELECT * FROM AUDITORIA WHERE TIDO_COD = -1 AND ((AUDI_OPER = 'I') OR (AUDI_OPER = 'U')) AND AUDI_FECHA >= '2024-03-31' AND AUDI_FECHA <= '2024-03-01' ORDER BY AUDI_IDDOC, AUDI_FECHA, AUDI_HORA");
}

void TstComparisons::audit()
{
    QFETCH(QByteArray, type);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(QByteArray, expected);
    // The system's short date format plays no part in the literals.
    SystemFormats::instance().shortDateFormat = QStringLiteral("dd/MM/yyyy");
    QCOMPARE(auditStatement(type, first, last), expected);
}

// Runs without a GUI application object. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TstComparisons)
#include "tst_comparisons.moc"
