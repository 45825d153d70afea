// The reconciliation run: the audit rows of one document type and date range,
// each document looked up in the destination company database, one report
// line per audit row. The figures are read in sets, a batch of audit rows at
// a time; the row line and the progress bar follow every row but are painted
// at most once a frame.
#include "app/comparisons.h"
#include "app/principalkvarel.h"
#include "app/setreaders.h"
#include "platform/sqltext.h"
#include "platform/textfile.h"
#include "platform/textutil.h"

#include <QElapsedTimer>

#include <algorithm>

namespace {

// Clears the window's pointer to the report file however the walk ends.
struct ReportScope {
    AppendFile*& slot;
    ReportScope(AppendFile*& s, AppendFile* file) : slot(s) { slot = file; }
    ~ReportScope() { slot = nullptr; }
};

// The row line and bar position of the row in work, recorded per row and
// painted when a frame's time has passed, at the end, and on a failure.
class RowDisplay {
public:
    RowDisplay(Form& window, QLineEdit& line, ProgressBar& bar) : window_(window), line_(line), bar_(bar) {}

    void record(const QByteArray& line, int position)
    {
        text_ = line;
        position_ = position;
        if (!shown_.isValid() || shown_.elapsed() >= kFrameMs) show();
    }

    // Whether a row has been recorded: a walk without rows leaves the line
    // and the bar as they were.
    bool recorded() const { return !text_.isNull(); }

    void show()
    {
        const QString text = QString::fromLatin1(text_);
        if (line_.text() != text) line_.setText(text);
        bar_.setPosition(position_);
        window_.repaintNow();
        shown_.start();
    }

private:
    static constexpr qint64 kFrameMs = 16;
    Form& window_;
    QLineEdit& line_;
    ProgressBar& bar_;
    QByteArray text_;
    int position_ = 0;
    QElapsedTimer shown_;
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
    DBEnvio->Params.set("Database", servidordestino + "/datos/" + clientText(CiaDes->text()) + "/norvale.fdb");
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
        const QDate primera = FecIni->AsDate();
        const QDate ultima = FecFin->AsDate();
        CAuditor->CommandText = auditStatement(tipo, primera, ultima);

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

        try {
            recorrerAuditoria();
        } catch (...) {
            // The audit rows' snapshot would hold back the origin database's
            // garbage collection for as long as the program stays idle.
            CAuditor->Close();
            throw;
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

void Tfprincipalkvarel::recorrerAuditoria()
{
    // A batch: audit rows of one type, in the order of the walk. Its reader
    // goes on reading while the next batch's audit rows are taken; then its
    // lines are written. A batch that the database rejects is compared again
    // row by row with the single-row statements, so that the lines before
    // the failing row are written and the failure is that row's own; a lost
    // link ends the run at once.
    struct Lote {
        int tipo = 0;
        std::vector<AuditRow> filas;
        std::vector<QByteArray> lineas;   // the row line of each row
    };

    RowDisplay display(*this, *Edit1, *ProgressBar1);
    std::unique_ptr<SetReader> lector;   // the reader of the rows' type; none for a type without a comparison
    std::optional<int> tipoLector;
    int posicion = 0;
    int tamano = kFirstBatch;
    std::optional<Lote> pendiente;

    auto enlaceCaido = [&] { return !DbCia->Connected() || !DBEnvio->Connected(); };
    auto escribir = [&](Lote& lote) {
        bool leido = bool(lector);
        if (leido) {
            try {
                lector->finish();
            } catch (const EAbort&) {
                throw;
            } catch (const Exception&) {
                if (enlaceCaido()) throw;
                leido = false;
            }
        }
        for (size_t i = 0; i < lote.filas.size(); ++i) {
            display.record(lote.lineas[i], ++posicion);
            if (!lector) continue;
            if (!leido) reporte_->flush();   // the lines before a row that may fail are in the file
            QByteArray linea = leido ? lector->line(i) : compararFila(lote.tipo, lote.filas[i]);
            if (!linea.isEmpty()) reporte_->hold(linea += "\r\n");
        }
        reporte_->flush();   // a batch's lines in one write
    };

    try {
        while (!CAuditor->Eof()) {
            Lote lote;
            lote.tipo = CAuditorTIDO_COD->AsInteger();
            try {
                while (!CAuditor->Eof() && int(lote.filas.size()) < tamano
                       && CAuditorTIDO_COD->AsInteger() == lote.tipo) {
                    const QByteArray fecha = CAuditorAUDI_FECHA->AsString();
                    const QByteArray tipoTexto = CAuditorTIDO_COD->AsString();
                    const QByteArray oper = CAuditorAUDI_OPER->AsString();
                    QByteArray& linea = lote.lineas.emplace_back();
                    linea.reserve(tipoTexto.size() + oper.size() + fecha.size() + 2);
                    linea.append(tipoTexto).append(',').append(oper).append(',').append(fecha);
                    lote.filas.push_back({CAuditorAUDI_IDDOC->IsNull() ? std::nullopt
                                                                       : std::optional(CAuditorAUDI_IDDOC->AsString()),
                                          CAuditorAUDI_COD->AsString(), fecha});
                    CAuditor->Next();
                }
            } catch (...) {
                // The rows taken before the failure keep their lines.
                if (pendiente) {
                    try {
                        escribir(*pendiente);
                    } catch (...) {
                    }
                    pendiente.reset();
                }
                throw;
            }
            tamano = std::min(tamano * 2, kLastBatch);
            if (pendiente) {
                escribir(*pendiente);
                pendiente.reset();
            }
            if (tipoLector != lote.tipo) {
                lector = makeSetReader(lote.tipo, *DbCia, *DBEnvio);
                tipoLector = lote.tipo;
            }
            if (lector) {
                if (!display.recorded()) display.record(lote.lineas.front(), posicion + 1);   // the first row while it is read
                lector->read(lote.filas);
            }
            pendiente = std::move(lote);
        }
        if (pendiente) escribir(*pendiente);
        lector.reset();
        if (display.recorded()) display.show();
    } catch (...) {
        if (display.recorded()) display.show();
        reporte_->flush();   // a failed write raises in place of the failure: it came first
        throw;
    }
}
