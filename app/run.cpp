// The reconciliation run: the audit rows of one document type and date range,
// each document looked up in the destination company database, one report
// line per audit row.
#include "app/comparisons.h"
#include "app/principalkvarel.h"
#include "platform/sqltext.h"
#include "platform/textfile.h"

namespace {

const QByteArray noEncontrado = QByteArrayLiteral("No encontrado");

// Clears the window's pointer to the report file however the walk ends.
struct ReportScope {
    AppendFile*& slot;
    ReportScope(AppendFile*& s, AppendFile* file) : slot(s) { slot = file; }
    ~ReportScope() { slot = nullptr; }
};

} // namespace

void Tfprincipalkvarel::SpeedButton1Click(QObject*)
{
    const InputBlock sinEntrada(this);   // the window takes no input until the run is over
    if (LCiaOri->Text().isEmpty()) {
        Dialogs::ShowMessage(QString::fromUtf8("Debe indicar la compañía de origen."));
        return;
    }

    Panel3->setCaption(QString::fromUtf8("Revisando información ... "));
    Panel3->setVisible(true);
    repaintNow();

    DBEnvio->Close();
    DBEnvio->Params.set("Database", servidordestino + "/datos/" + CiaDes->text().toLatin1() + "/norvale.fdb");
    DBEnvio->Params.set("User_Name", usuariodestino);
    DBEnvio->Params.set("password", clavedestino);

    try {
        DBEnvio->Open();
    } catch (const std::exception&) {
        AppendFile log(diraplicacion() + "\\errorenvio.txt");
        log.writeLine(logLineFields({"No se pudo conectar con el servidor " + DBEnvio->Params.value("Database")}));
        log.close();
    }

    if (DBEnvio->Connected()) {
        CAuditor->Close();
        const QByteArray tipo = NroOp->text().toLatin1();
        if (!isWholeNumber(tipo))
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(tipo)));
        CAuditor->CommandText = auditStatement(tipo, FecIni->AsDate(), FecFin->AsDate());

        CAuditor->Open();
        CAuditor->Last();
        const int n = CAuditor->RecordCount();
        ProgressBar1->setMax(n);
        ProgressBar1->setMin(0);
        ProgressBar1->setPosition(0);
        CAuditor->First();
        Edit1->setVisible(true);

        AppendFile reporte(diraplicacion() + "\\comparacion" + QString::fromLatin1(tipo) + ".txt");
        ReportScope scope(reporte_, &reporte);

        while (!CAuditor->Eof()) {
            const QString fila = QString::fromLatin1(CAuditorTIDO_COD->AsString() + ',' + CAuditorAUDI_OPER->AsString()
                                                     + ',' + CAuditorAUDI_FECHA->AsString());
            if (Edit1->text() != fila) Edit1->setText(fila);   // an equal text needs no new layout
            repaintNow();
            ProgressBar1->StepIt();
            const int tipoFila = CAuditorTIDO_COD->AsInteger();
            if (tipoFila == 1)
                compararComprobante();
            else if (const DocumentComparison* comparacion = documentComparison(tipoFila))
                compararDocumento(*comparacion);
            CAuditor->Next();
        }

        Edit1->setVisible(false);
        reporte.close();
        CAuditor->Close();
        DbCia->Close();
        DBEnvio->Close();
    }

    Panel3->setVisible(false);
    repaintNow();
}

void Tfprincipalkvarel::compararComprobante()
{
    const QByteArray id = CAuditorAUDI_IDDOC->AsString();
    QCopia->SQL.Clear();
    QCopia->SQL.Add(voucherHeaderStatement(id));
    QCopia->Open();
    if (QCopia->IsEmpty()) return;

    CDestino->Close();
    CDestino->CommandText = voucherLookupStatement(QCopia->Fields(1)->AsString(), QCopia->Fields(2)->AsString(),
                                                   QCopia->Fields(3)->AsString());
    CDestino->Open();
    if (!CDestino->IsEmpty()) {
        const qint32 idDestino = CDestino->Fields(0)->AsInteger();
        QCopiadet->Close();
        QCopiadet->SQL.Clear();
        QCopiadet->SQL.Add(voucherSumsStatement(id));
        QCopiadet->Open();
        CDestino->Close();
        CDestino->CommandText = voucherSumsStatement(QByteArray::number(idDestino));
        CDestino->Open();
        reporte_->writeLine({CAuditorAUDI_COD->AsString(), CAuditorAUDI_FECHA->AsString(),
                             QCopiadet->Fields(0)->AsString(), QCopiadet->Fields(1)->AsString(),
                             CDestino->Fields(0)->AsString(), CDestino->Fields(1)->AsString()});
    } else {
        reporte_->writeLine({CAuditorAUDI_COD->AsString(), CAuditorAUDI_FECHA->AsString(),
                             QCopia->Fields(0)->AsString(), QCopia->Fields(1)->AsString(), noEncontrado,
                             noEncontrado});
    }
    CDestino->Close();
    QCopia->Close();
}

void Tfprincipalkvarel::compararDocumento(const DocumentComparison& tipo)
{
    QCopia->SQL.Clear();
    QCopia->SQL.Add(originStatement(tipo, CAuditorAUDI_IDDOC->AsString()));
    QCopia->Open();
    if (QCopia->IsEmpty()) {
        QCopia->Close();
        return;
    }
    const CodeParts partes = splitCode(CAuditorAUDI_COD->AsString(), tipo.width);
    CDestino->Close();
    CDestino->CommandText = destinationStatement(tipo, partes);
    CDestino->Open();
    reporte_->writeLine({CAuditorAUDI_COD->AsString(), CAuditorAUDI_FECHA->AsString(), QCopia->Fields(0)->AsString(),
                         CDestino->IsEmpty() ? noEncontrado : CDestino->Fields(0)->AsString()});
    CDestino->Close();
    QCopia->Close();
}
