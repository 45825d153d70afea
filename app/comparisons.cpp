/*
 * Builds the SQL texts of the reconciliation run by plain concatenation: a fixed table maps each
 * document type to an origin query by id and a destination query by prefix and number, and free
 * functions join ids, quoted literals and ISO dates onto fixed heads. A code is split by splitCode
 * before its destination statement is built; nothing here runs a query.
 */
#include "app/comparisons.h"
#include "platform/sqltext.h"

namespace {

// Each row pairs a single-value origin query keyed on the document's internal id with a
// destination query keyed on PREF_PRE and the document number; only type 31 takes an 8-character
// number, the others 6.
const DocumentComparison kComparisons[] = {
    {11, "select SUM(ENDE_TOTAL) from entradas_detalle where entr_id = ",
     "SELECT SUM(ENDE_TOTAL) FROM ENTRADAS_DETALLE ED, ENTRADAS E WHERE E.ENTR_ID = ED.ENTR_ID AND PREF_PRE = ",
     " AND ENTR_NUMERO = ", 6},
    {13, "select SUM(TRAS_TOTAL) from trasferencias_detalle where tran_id = ",
     "SELECT SUM(TRAS_TOTAL) FROM TRASFERENCIAS_DETALLE TD, TRASFERENCIAS T WHERE T.TRAN_ID = TD.TRAN_ID AND PREF_PRE = ",
     " AND TRAN_NUMERO = ", 6},
    {21, "select FACO_TOTAL from FACTURAS_COMPRA where FACO_ID = ",
     "SELECT FACO_TOTAL FROM FACTURAS_COMPRA WHERE PREF_PRE = ",
     " AND FACO_NUMERO = ", 6},
    {31, "select FACT_TOTAL from FACTURAS where FACT_ID = ",
     "SELECT FACT_TOTAL FROM FACTURAS WHERE PREF_PRE = ",
     " AND FACT_NUMERO = ", 8},
    {41, "select NDCL_MONTO from NOTAS_DEBITO_CLIENTES where NDCL_ID = ",
     "SELECT NDCL_MONTO from NOTAS_DEBITO_CLIENTES WHERE PREF_PRE = ",
     " AND NDCL_NUMERO = ", 6},
    {42, "select NCCL_MONTO from NOTAS_CREDITO_CLIENTES where NCCL_ID = ",
     "SELECT NCCL_MONTO from NOTAS_CREDITO_CLIENTES WHERE PREF_PRE = ",
     " AND NCCL_NUMERO = ", 6},
    {51, "select NDPR_MONTO from NOTAS_DEBITO_PROVEEDOR where NDPR_ID = ",
     "SELECT NDPR_MONTO from NOTAS_DEBITO_PROVEEDOR WHERE PREF_PRE = ",
     " AND NDPR_NUMERO = ", 6},
    {52, "select NCPR_MONTO from NOTAS_CREDITO_PROVEEDOR where NCPR_ID = ",
     "SELECT NCPR_MONTO from NOTAS_CREDITO_PROVEEDOR WHERE PREF_PRE = ",
     " AND NCPR_NUMERO = ", 6},
    {61, "select RECA_MONTO from RECIBOS_CAJA where RECA_ID = ",
     "SELECT RECA_MONTO FROM RECIBOS_CAJA WHERE PREF_PRE = ",
     " AND RECA_NUMERO = ", 6},
    {62, "select EGRE_MONTO from EGRESOS where EGRE_ID = ",
     "SELECT EGRE_MONTO from EGRESOS WHERE PREF_PRE = ",
     " AND EGRE_NUMERO = ", 6},
};

} // namespace

const DocumentComparison* documentComparison(int type)
{
    // Linear search; the ten types are distinct, so the first match is the only one.
    for (const DocumentComparison& c : kComparisons) {
        if (c.type == type)
            return &c;
    }
    return nullptr;
}

CodeParts splitCode(const QByteArray& code, int width)
{
    // Example with width 6: "FV000123" splits into "FV" and "000123"; a code of 6 characters or
    // fewer gives an empty prefix and the whole code as number.
    if (code.size() <= width)
        return {QByteArray(), code};
    return {code.left(code.size() - width), code.right(width)};
}

QByteArray originStatement(const DocumentComparison& comparison, const QByteArray& idText)
{
    return QByteArray(comparison.originText) + idText;
}

QByteArray destinationText(const DocumentComparison& comparison, const QByteArray& prefix, const QByteArray& number)
{
    // The pieces are joined with no spacing added, so each head must end where the prefix belongs;
    // destinationStatement passes the quotedLiteral forms of the split code.
    return comparison.destinationHead + prefix + comparison.numberClause + number;
}

QByteArray destinationStatement(const DocumentComparison& comparison, const CodeParts& parts)
{
    return destinationText(comparison, quotedLiteral(parts.prefix), quotedLiteral(parts.number));
}

QByteArray voucherHeaderStatement(const QByteArray& idText)
{
    return "select * from comprobante_encabezado where enco_consec = " + idText;
}

QByteArray voucherLookupText(const QByteArray& type, const QByteArray& prefix, const QByteArray& number)
{
    return "SELECT ENCO_CONSEC FROM COMPROBANTE_ENCABEZADO WHERE TICO_COD = " + type + " AND PRCO_PREF = " + prefix
        + " AND ENCO_NUMERO = " + number;
}

QByteArray voucherLookupStatement(const QByteArray& column2, const QByteArray& column3, const QByteArray& column4)
{
    return voucherLookupText(quotedLiteral(column2), quotedLiteral(column3), quotedLiteral(column4));
}

QByteArray voucherSumsStatement(const QByteArray& idText)
{
    return "select SUM(CODE_DEBITO), SUM(CODE_CREDITO) from comprobante_detalle where enco_consec = " + idText;
}

QByteArray auditStatement(const QByteArray& typeText, QDate first, QDate last)
{
    // Both date bounds are inclusive and become yyyy-MM-dd texts; ordering by document id first
    // keeps all rows of one document together.
    return "SELECT * FROM AUDITORIA WHERE TIDO_COD = " + typeText
        + " AND ((AUDI_OPER = 'I') OR (AUDI_OPER = 'U')) AND AUDI_FECHA >= "
        + quotedLiteral(first.toString(Qt::ISODate).toLatin1())
        + " AND AUDI_FECHA <= "
        + quotedLiteral(last.toString(Qt::ISODate).toLatin1())
        + " ORDER BY AUDI_IDDOC, AUDI_FECHA, AUDI_HORA";
}
