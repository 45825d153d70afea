#include <QtTest>

#include "app/comparisons.h"
#include "app/setstatements.h"

class TstSetStatements : public QObject {
    Q_OBJECT
private slots:
    void documentSets_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("origin");
        QTest::addColumn<QByteArray>("destination");
        QTest::newRow("11 sums lines")
            << 11
            << QByteArray("SELECT ENTR_ID, SUM(ENDE_TOTAL) FROM ENTRADAS_DETALLE WHERE (ENTR_ID BETWEEN ? AND ?) OR "
                          "(ENTR_ID BETWEEN ? AND ?) GROUP BY ENTR_ID")
            << QByteArray("SELECT D.PREF_PRE, D.ENTR_NUMERO, SUM(L.ENDE_TOTAL) FROM ENTRADAS_DETALLE L, ENTRADAS D "
                          "WHERE D.ENTR_ID = L.ENTR_ID AND ((D.PREF_PRE = ? AND D.ENTR_NUMERO BETWEEN ? AND ?) OR "
                          "(D.PREF_PRE = ? AND D.ENTR_NUMERO BETWEEN ? AND ?)) GROUP BY D.PREF_PRE, D.ENTR_NUMERO");
        QTest::newRow("13 sums lines")
            << 13
            << QByteArray("SELECT TRAN_ID, SUM(TRAS_TOTAL) FROM TRASFERENCIAS_DETALLE WHERE (TRAN_ID BETWEEN ? AND ?) OR "
                          "(TRAN_ID BETWEEN ? AND ?) GROUP BY TRAN_ID")
            << QByteArray("SELECT D.PREF_PRE, D.TRAN_NUMERO, SUM(L.TRAS_TOTAL) FROM TRASFERENCIAS_DETALLE L, TRASFERENCIAS D "
                          "WHERE D.TRAN_ID = L.TRAN_ID AND ((D.PREF_PRE = ? AND D.TRAN_NUMERO BETWEEN ? AND ?) OR "
                          "(D.PREF_PRE = ? AND D.TRAN_NUMERO BETWEEN ? AND ?)) GROUP BY D.PREF_PRE, D.TRAN_NUMERO");
        const struct { int type; const char* table; const char* code; const char* value; } plain[] = {
            {21, "FACTURAS_COMPRA", "FACO", "FACO_TOTAL"}, {31, "FACTURAS", "FACT", "FACT_TOTAL"},
            {41, "NOTAS_DEBITO_CLIENTES", "NDCL", "NDCL_MONTO"}, {42, "NOTAS_CREDITO_CLIENTES", "NCCL", "NCCL_MONTO"},
            {51, "NOTAS_DEBITO_PROVEEDOR", "NDPR", "NDPR_MONTO"}, {52, "NOTAS_CREDITO_PROVEEDOR", "NCPR", "NCPR_MONTO"},
            {61, "RECIBOS_CAJA", "RECA", "RECA_MONTO"}, {62, "EGRESOS", "EGRE", "EGRE_MONTO"},
        };
        for (const auto& t : plain) {
            const QByteArray id = QByteArray(t.code) + "_ID", number = QByteArray(t.code) + "_NUMERO";
            QTest::newRow(QByteArray::number(t.type).constData())
                << t.type
                << "SELECT " + id + ", " + t.value + " FROM " + t.table + " WHERE (" + id + " BETWEEN ? AND ?) OR ("
                       + id + " BETWEEN ? AND ?)"
                << "SELECT PREF_PRE, " + number + ", " + t.value + ", RDB$DB_KEY FROM " + t.table
                       + " WHERE (PREF_PRE = ? AND " + number + " BETWEEN ? AND ?) OR (PREF_PRE = ? AND " + number
                       + " BETWEEN ? AND ?)";
        }
    }

    // Every type that has a document comparison has its two set statements.
    void documentSets()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, origin);
        QFETCH(QByteArray, destination);
        QVERIFY(documentComparison(type));
        QCOMPARE(documentOriginSet(type, 2), origin);
        QCOMPARE(documentDestinationSet(type, 2), destination);
        QCOMPARE(documentSumsLines(type), type == 11 || type == 13);
        QCOMPARE(documentOriginSet(type, 32).count('?'), 64);
        QCOMPARE(documentDestinationSet(type, 32).count('?'), 96);
    }

    void otherTypesHaveNone()
    {
        for (int type : {1, 0, 12, 63}) {
            QVERIFY(documentOriginSet(type, 2).isEmpty());
            QVERIFY(documentDestinationSet(type, 2).isEmpty());
            QVERIFY(!documentSumsLines(type));
        }
    }

    void voucherSets()
    {
        QCOMPARE(voucherHeaderSet(1), QByteArray("SELECT H.ENCO_CONSEC, H.* FROM COMPROBANTE_ENCABEZADO H "
                                                 "WHERE (H.ENCO_CONSEC BETWEEN ? AND ?)"));
        QCOMPARE(voucherLookupSet(2),
                 QByteArray("SELECT TICO_COD, PRCO_PREF, ENCO_NUMERO, ENCO_CONSEC, RDB$DB_KEY FROM COMPROBANTE_ENCABEZADO "
                            "WHERE (TICO_COD = ? AND PRCO_PREF = ? AND ENCO_NUMERO BETWEEN ? AND ?) OR "
                            "(TICO_COD = ? AND PRCO_PREF = ? AND ENCO_NUMERO BETWEEN ? AND ?)"));
        QCOMPARE(voucherSumsSet(3),
                 QByteArray("SELECT ENCO_CONSEC, SUM(CODE_DEBITO), SUM(CODE_CREDITO) FROM COMPROBANTE_DETALLE "
                            "WHERE (ENCO_CONSEC BETWEEN ? AND ?) OR (ENCO_CONSEC BETWEEN ? AND ?) OR "
                            "(ENCO_CONSEC BETWEEN ? AND ?) GROUP BY ENCO_CONSEC"));
    }
};

QTEST_APPLESS_MAIN(TstSetStatements)
#include "tst_setstatements.moc"
