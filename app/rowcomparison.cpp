// The comparison of one audit row with the single-row statements, composed
// as text: the run's way for a batch that the database rejects, so that the
// lines, the failure and its message are those of the statements row by row.
#include "app/comparisons.h"
#include "app/principalkvarel.h"
#include "app/setreaders.h"

namespace {

const QByteArray noEncontrado = QByteArrayLiteral("No encontrado");

// Joins the fields with single commas and no line break; the caller adds "\r\n" before holding the
// line in the report.
QByteArray joined(const QList<QByteArray>& fields)
{
    return fields.join(',');
}

void replaceStatement(Query& query, const QByteArray& sql)
{
    query.SQL.Clear();
    query.SQL.Add(sql);
}

} // namespace

QByteArray Tfprincipalkvarel::compararFila(int tipo, const AuditRow& fila)
{
    if (!fila.id) return {};   // no statement can name the document
    // Type 1 is a voucher, compared by its header and sums; other types need an entry from
    // documentComparison, and a type without one gets no line.
    if (tipo == 1) return compararComprobante(fila);
    if (const DocumentComparison* c = documentComparison(tipo)) return compararDocumento(*c, fila);
    return {};
}

QByteArray Tfprincipalkvarel::compararDocumento(const DocumentComparison& comparacion, const AuditRow& fila)
{
    replaceStatement(*QCopia, originStatement(comparacion, *fila.id));
    QCopia->Open();
    // Without the origin document the row gets no report line, and the destination is not asked.
    if (QCopia->IsEmpty()) {
        QCopia->Close();
        return {};
    }
    // The audit code is split at the comparison's width into the prefix and number that find the
    // destination document.
    const CodeParts partes = splitCode(fila.code, comparacion.width);
    CDestino->Close();
    CDestino->CommandText = destinationStatement(comparacion, partes);
    CDestino->Open();
    const QByteArray linea = joined({fila.code, fila.date, QCopia->Fields(0)->AsString(),
                                     CDestino->IsEmpty() ? noEncontrado : CDestino->Fields(0)->AsString()});
    CDestino->Close();
    QCopia->Close();
    return linea;
}

QByteArray Tfprincipalkvarel::compararComprobante(const AuditRow& fila)
{
    // Header columns 2 to 4 find the destination voucher; columns 1 and 2 stand in its line when
    // none is found.
    replaceStatement(*QCopia, voucherHeaderStatement(*fila.id));
    QCopia->Open();
    if (QCopia->IsEmpty()) return {};
    CDestino->Close();
    CDestino->CommandText = voucherLookupStatement(QCopia->Fields(1)->AsString(), QCopia->Fields(2)->AsString(),
                                                   QCopia->Fields(3)->AsString());
    CDestino->Open();
    QByteArray linea;
    // When the destination voucher exists, both sides' sums are read: the origin by the audit id,
    // the destination by the id just found.
    if (!CDestino->IsEmpty()) {
        const qint32 destino = CDestino->Fields(0)->AsInteger();
        QCopiadet->Close();
        replaceStatement(*QCopiadet, voucherSumsStatement(*fila.id));
        QCopiadet->Open();
        CDestino->Close();
        CDestino->CommandText = voucherSumsStatement(QByteArray::number(destino));
        CDestino->Open();
        linea = joined({fila.code, fila.date, QCopiadet->Fields(0)->AsString(), QCopiadet->Fields(1)->AsString(),
                        CDestino->Fields(0)->AsString(), CDestino->Fields(1)->AsString()});
    } else {
        linea = joined({fila.code, fila.date, QCopia->Fields(0)->AsString(), QCopia->Fields(1)->AsString(),
                        noEncontrado, noEncontrado});
    }
    CDestino->Close();
    QCopia->Close();
    return linea;
}
