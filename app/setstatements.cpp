#include "app/setstatements.h"

#include <QList>

namespace {

struct DocumentTable {
    int type;
    const char* table;    // document table
    const char* id;       // its id column; also the lines' column for the types that sum lines
    const char* number;   // its number column
    const char* value;    // value column, of the lines table when there is one
    const char* lines;    // lines table, or nullptr
};

const DocumentTable kTables[] = {
    {11, "ENTRADAS", "ENTR_ID", "ENTR_NUMERO", "ENDE_TOTAL", "ENTRADAS_DETALLE"},
    {13, "TRASFERENCIAS", "TRAN_ID", "TRAN_NUMERO", "TRAS_TOTAL", "TRASFERENCIAS_DETALLE"},
    {21, "FACTURAS_COMPRA", "FACO_ID", "FACO_NUMERO", "FACO_TOTAL", nullptr},
    {31, "FACTURAS", "FACT_ID", "FACT_NUMERO", "FACT_TOTAL", nullptr},
    {41, "NOTAS_DEBITO_CLIENTES", "NDCL_ID", "NDCL_NUMERO", "NDCL_MONTO", nullptr},
    {42, "NOTAS_CREDITO_CLIENTES", "NCCL_ID", "NCCL_NUMERO", "NCCL_MONTO", nullptr},
    {51, "NOTAS_DEBITO_PROVEEDOR", "NDPR_ID", "NDPR_NUMERO", "NDPR_MONTO", nullptr},
    {52, "NOTAS_CREDITO_PROVEEDOR", "NCPR_ID", "NCPR_NUMERO", "NCPR_MONTO", nullptr},
    {61, "RECIBOS_CAJA", "RECA_ID", "RECA_NUMERO", "RECA_MONTO", nullptr},
    {62, "EGRESOS", "EGRE_ID", "EGRE_NUMERO", "EGRE_MONTO", nullptr},
};

const DocumentTable* tableOf(int type)
{
    for (const DocumentTable& t : kTables) {
        if (t.type == type) return &t;
    }
    return nullptr;
}

// "(A = ? AND R BETWEEN ? AND ?) OR ..." with `count` terms.
QByteArray rangeTerms(int count, const QList<QByteArray>& equal, const QByteArray& ranged)
{
    QByteArray term = "(";
    for (const QByteArray& column : equal) term += column + " = ? AND ";
    term += ranged + " BETWEEN ? AND ?)";
    QByteArray out;
    for (int i = 0; i < count; ++i) out += (i ? " OR " : "") + term;
    return out;
}

} // namespace

bool documentSumsLines(int type)
{
    const DocumentTable* t = tableOf(type);
    return t && t->lines;
}

QByteArray documentOriginSet(int type, int ranges)
{
    const DocumentTable* t = tableOf(type);
    if (!t) return {};
    const QByteArray id = t->id;
    if (t->lines)
        return "SELECT " + id + ", SUM(" + t->value + ") FROM " + t->lines + " WHERE " + rangeTerms(ranges, {}, id)
            + " GROUP BY " + id;
    return "SELECT " + id + ", " + t->value + " FROM " + t->table + " WHERE " + rangeTerms(ranges, {}, id);
}

QByteArray documentDestinationSet(int type, int ranges)
{
    const DocumentTable* t = tableOf(type);
    if (!t) return {};
    const QByteArray number = t->number;
    if (t->lines) {
        const QByteArray id = t->id;
        return "SELECT D.PREF_PRE, D." + number + ", SUM(L." + t->value + ") FROM " + t->lines + " L, " + t->table
            + " D WHERE D." + id + " = L." + id + " AND (" + rangeTerms(ranges, {"D.PREF_PRE"}, "D." + number)
            + ") GROUP BY D.PREF_PRE, D." + number;
    }
    return "SELECT PREF_PRE, " + number + ", " + t->value + ", RDB$DB_KEY FROM " + t->table + " WHERE "
        + rangeTerms(ranges, {"PREF_PRE"}, number);
}

QByteArray voucherHeaderSet(int ranges)
{
    return "SELECT H.ENCO_CONSEC, H.* FROM COMPROBANTE_ENCABEZADO H WHERE " + rangeTerms(ranges, {}, "H.ENCO_CONSEC");
}

QByteArray voucherLookupSet(int ranges)
{
    return "SELECT TICO_COD, PRCO_PREF, ENCO_NUMERO, ENCO_CONSEC, RDB$DB_KEY FROM COMPROBANTE_ENCABEZADO WHERE "
        + rangeTerms(ranges, {"TICO_COD", "PRCO_PREF"}, "ENCO_NUMERO");
}

QByteArray voucherSumsSet(int ranges)
{
    return "SELECT ENCO_CONSEC, SUM(CODE_DEBITO), SUM(CODE_CREDITO) FROM COMPROBANTE_DETALLE WHERE "
        + rangeTerms(ranges, {}, "ENCO_CONSEC") + " GROUP BY ENCO_CONSEC";
}
