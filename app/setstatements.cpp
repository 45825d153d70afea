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

// "?, ?, ?" with `count` marks.
QByteArray marks(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) out += i ? ", ?" : "?";
    return out;
}

// "(A = ? AND B = ?) OR (A = ? AND B = ?)" with `count` terms.
QByteArray keyTerms(int count, const QList<QByteArray>& columns)
{
    QByteArray term = "(";
    for (qsizetype i = 0; i < columns.size(); ++i) term += (i ? " AND " : "") + columns[i] + " = ?";
    term += ')';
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

QByteArray documentOriginSet(int type, int count)
{
    const DocumentTable* t = tableOf(type);
    if (!t) return {};
    const QByteArray id = t->id;
    if (t->lines)
        return "SELECT " + id + ", SUM(" + t->value + ") FROM " + t->lines + " WHERE " + id + " IN (" + marks(count)
            + ") GROUP BY " + id;
    return "SELECT " + id + ", " + t->value + " FROM " + t->table + " WHERE " + id + " IN (" + marks(count) + ")";
}

QByteArray documentDestinationSet(int type, int count)
{
    const DocumentTable* t = tableOf(type);
    if (!t) return {};
    const QByteArray number = t->number;
    if (t->lines) {
        const QByteArray id = t->id;
        return "SELECT D.PREF_PRE, D." + number + ", SUM(L." + t->value + ") FROM " + t->lines + " L, " + t->table
            + " D WHERE D." + id + " = L." + id + " AND (" + keyTerms(count, {"D.PREF_PRE", "D." + number})
            + ") GROUP BY D.PREF_PRE, D." + number;
    }
    return "SELECT PREF_PRE, " + number + ", " + t->value + ", RDB$DB_KEY FROM " + t->table + " WHERE "
        + keyTerms(count, {"PREF_PRE", number});
}

QByteArray voucherHeaderSet(int count)
{
    return "SELECT H.ENCO_CONSEC, H.* FROM COMPROBANTE_ENCABEZADO H WHERE H.ENCO_CONSEC IN (" + marks(count) + ")";
}

QByteArray voucherLookupSet(int count)
{
    return "SELECT TICO_COD, PRCO_PREF, ENCO_NUMERO, ENCO_CONSEC, RDB$DB_KEY FROM COMPROBANTE_ENCABEZADO WHERE "
        + keyTerms(count, {"TICO_COD", "PRCO_PREF", "ENCO_NUMERO"});
}

QByteArray voucherSumsSet(int count)
{
    return "SELECT ENCO_CONSEC, SUM(CODE_DEBITO), SUM(CODE_CREDITO) FROM COMPROBANTE_DETALLE WHERE ENCO_CONSEC IN ("
        + marks(count) + ") GROUP BY ENCO_CONSEC";
}
