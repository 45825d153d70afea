// Benchmark of the reconciliation run.
//
// Fills an origin and a destination company database on a private Firebird
// server with audited documents (N of type 21, N/10 each of types 31, 11 and
// 1), then, for each type, times the main window's run and a bare loop that
// sends the same statements through the same client layer (fb::Attachment,
// fb::fetchAll) with no window, no datasets and no file.
//
//   bench_run [--rows N]        N defaults to 10000
//
// The window is shown on the platform Qt picks (offscreen when no display is
// set), so the run's repaints paint for real.
#include "appfolder.h"
#include "firebirdserver.h"

#include "app/comparisons.h"
#include "app/principalkvarel.h"
#include "platform/fbclient.h"
#include "platform/formats.h"
#include "scrambler/utilcodif.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <sys/resource.h>

namespace {

const QDate kFirst(2026, 1, 1);
const QDate kLast(2026, 1, 31);
const char* const kOriginCode = "001";
const char* const kDestinationCode = "002";

// Peak resident memory of the process in MB (getrusage).
double maxRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Resets the kernel's resident high-water mark of this process, which
// getrusage reports from then on; false where the kernel does not allow it.
bool resetPeakRss()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

// --- Filling -------------------------------------------------------------------

QString block(const QString& body)
{
    return QStringLiteral("SET TERM ^ ;\nEXECUTE BLOCK AS\n") + body + QStringLiteral("^\nSET TERM ; ^\n");
}

// Audit row of document :i of a type, with its code and operation; the
// date is a day of the benchmark's month unless another is given.
QString auditInsert(int type, const QString& codeExpression, const QString& operation,
                    const QString& date = QString())
{
    const QString day = date.isEmpty()
        ? QStringLiteral("DATE '%1' + MOD(:i, 31)").arg(kFirst.toString(Qt::ISODate)) : date;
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
    QString origin, destination;
    int nextAuditId = 1;

    void simple(int type, const char* table, const char* prefix, const char* value, const char* pref, int width,
                int count)
    {
        const QString number = QStringLiteral("LPAD(CAST(:i AS VARCHAR(10)), %1, '0')").arg(width);
        const QString code = QStringLiteral("'%1' || %2").arg(QLatin1String(pref), number);
        origin += block(QStringLiteral(
            "DECLARE i INTEGER = 1; DECLARE a INTEGER = %1;\nBEGIN\n WHILE (i <= %2) DO BEGIN\n"
            "  IF (MOD(i, 20) <> 0) THEN INSERT INTO %3 (%4_ID, PREF_PRE, %4_NUMERO, %5) "
            "VALUES (:i, '%6', %7, :i * 10.25);\n  %8"
            "  IF (MOD(i, 25) = 0) THEN BEGIN %9 %10 END\n  i = i + 1;\n END\nEND")
                .arg(nextAuditId).arg(count).arg(QLatin1String(table), QLatin1String(prefix), QLatin1String(value),
                                                    QLatin1String(pref), number)
                .arg(auditInsert(type, code, QStringLiteral("IIF(MOD(:i, 10) = 3, 'U', 'I')")),
                     auditInsert(type, code, QStringLiteral("'D'")),
                     auditInsert(type, code, QStringLiteral("'I'"),
                                 QStringLiteral("DATE '%1' - 1").arg(kFirst.toString(Qt::ISODate)))));
        destination += block(QStringLiteral(
            "DECLARE i INTEGER = 1;\nBEGIN\n WHILE (i <= %1) DO BEGIN\n"
            "  IF (MOD(i, 4) <> 1) THEN INSERT INTO %2 (%3_ID, PREF_PRE, %3_NUMERO, %4) "
            "VALUES (:i + 5000000, '%5', %6, :i * 10.25 + IIF(MOD(:i, 4) = 2, 1, 0));\n  i = i + 1;\n END\nEND")
                               .arg(count).arg(QLatin1String(table), QLatin1String(prefix), QLatin1String(value),
                                               QLatin1String(pref), number));
        nextAuditId += count + 2 * (count / 25);
    }

    // Goods receipts: two lines in the origin, one in the destination.
    void receipts(int count)
    {
        const QString number = QStringLiteral("LPAD(CAST(:i AS VARCHAR(10)), 6, '0')");
        origin += block(QStringLiteral(
            "DECLARE i INTEGER = 1; DECLARE a INTEGER = %1;\nBEGIN\n WHILE (i <= %2) DO BEGIN\n"
            "  IF (MOD(i, 20) <> 0) THEN BEGIN\n"
            "   INSERT INTO ENTRADAS (ENTR_ID, PREF_PRE, ENTR_NUMERO) VALUES (:i, 'EN', %3);\n"
            "   INSERT INTO ENTRADAS_DETALLE (ENDE_ID, ENTR_ID, ENDE_TOTAL) VALUES (:i * 2, :i, :i * 4);\n"
            "   INSERT INTO ENTRADAS_DETALLE (ENDE_ID, ENTR_ID, ENDE_TOTAL) VALUES (:i * 2 + 1, :i, :i * 6.25);\n"
            "  END\n  %4  i = i + 1;\n END\nEND")
                            .arg(nextAuditId).arg(count).arg(number)
                            .arg(auditInsert(11, "'EN' || " + number, QStringLiteral("'I'"))));
        destination += block(QStringLiteral(
            "DECLARE i INTEGER = 1;\nBEGIN\n WHILE (i <= %1) DO BEGIN\n"
            "  IF (MOD(i, 4) <> 1) THEN BEGIN\n"
            "   INSERT INTO ENTRADAS (ENTR_ID, PREF_PRE, ENTR_NUMERO) VALUES (:i + 5000000, 'EN', %2);\n"
            "   INSERT INTO ENTRADAS_DETALLE (ENDE_ID, ENTR_ID, ENDE_TOTAL) "
            "VALUES (:i, :i + 5000000, :i * 10.25 + IIF(MOD(:i, 4) = 2, 1, 0));\n"
            "  END\n  i = i + 1;\n END\nEND")
                                 .arg(count).arg(number));
        nextAuditId += count;
    }

    // Vouchers: header and two lines on both sides.
    void vouchers(int count)
    {
        const QString number = QStringLiteral("LPAD(CAST(:i AS VARCHAR(10)), 6, '0')");
        const QString lines = QStringLiteral(
            "   INSERT INTO COMPROBANTE_DETALLE (CODE_ID, ENCO_CONSEC, CUEN_COD, CODE_DEBITO, CODE_CREDITO) "
            "VALUES (:i * 2, %1, '220505', :i * 3.5, 0);\n"
            "   INSERT INTO COMPROBANTE_DETALLE (CODE_ID, ENCO_CONSEC, CUEN_COD, CODE_DEBITO, CODE_CREDITO) "
            "VALUES (:i * 2 + 1, %1, '111005', 0, :i * 3.5 + %2);\n");
        origin += block(QStringLiteral(
            "DECLARE i INTEGER = 1; DECLARE a INTEGER = %1;\nBEGIN\n WHILE (i <= %2) DO BEGIN\n"
            "  IF (MOD(i, 20) <> 0) THEN BEGIN\n"
            "   INSERT INTO COMPROBANTE_ENCABEZADO (ENCO_CONSEC, TICO_COD, PRCO_PREF, ENCO_NUMERO) "
            "VALUES (:i, 'CE', 'P1', %3);\n%4"
            "  END\n  %5  i = i + 1;\n END\nEND")
                            .arg(nextAuditId).arg(count).arg(number, lines.arg(QStringLiteral(":i"), QStringLiteral("0")))
                            .arg(auditInsert(1, "'CE' || " + number, QStringLiteral("'I'"))));
        destination += block(QStringLiteral(
            "DECLARE i INTEGER = 1;\nBEGIN\n WHILE (i <= %1) DO BEGIN\n"
            "  IF (MOD(i, 4) <> 1) THEN BEGIN\n"
            "   INSERT INTO COMPROBANTE_ENCABEZADO (ENCO_CONSEC, TICO_COD, PRCO_PREF, ENCO_NUMERO) "
            "VALUES (:i + 5000000, 'CE', 'P1', %2);\n%3"
            "  END\n  i = i + 1;\n END\nEND")
                                 .arg(count).arg(number, lines.arg(QStringLiteral(":i + 5000000"),
                                                                   QStringLiteral("IIF(MOD(:i, 4) = 2, 1, 0)"))));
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

// --- The two loops ---------------------------------------------------------------

struct Setup {
    FirebirdServer* server;
    QString root;
    QByteArray entry() const { return server->serverEntry(root).toLatin1(); }
    QByteArray database(const char* code) const { return entry() + "/datos/" + code + "/norvale.fdb"; }
    fb::ConnectOptions options(const char* code) const
    {
        fb::ConnectOptions o;
        o.database = database(code);
        o.user = "SYSDBA";
        o.password = server->password().toLatin1();
        return o;
    }
};

int columnIndex(const fb::ResultSet& r, const char* name)
{
    for (int i = 0; i < r.columns.size(); ++i)
        if (r.columns[i].name == name) return i;
    throw std::runtime_error(std::string("no column ") + name);
}

struct BareResult {
    double seconds = 0;
    long long rows = 0;
    long long lines = 0;
    long long statements = 0;
};

// The statements of a run, in the run's order, with nothing kept but counts.
// The origin is attached beforehand, as the company choice does before a run.
BareResult bareLoop(const Setup& s, const QByteArray& type)
{
    BareResult r;
    fb::Attachment origin(s.options(kOriginCode));
    fb::Transaction originTr(origin);
    QElapsedTimer timer;
    timer.start();
    fb::Attachment destination(s.options(kDestinationCode));
    fb::Transaction destinationTr(destination);
    const fb::ResultSet audit = fb::fetchAll(originTr, auditStatement(type, kFirst, kLast));
    ++r.statements;
    const int tido = columnIndex(audit, "TIDO_COD");
    const int iddoc = columnIndex(audit, "AUDI_IDDOC");
    const int code = columnIndex(audit, "AUDI_COD");
    for (const Row& row : audit.rows) {
        ++r.rows;
        const int rowType = int(row[size_t(tido)].i);
        const QByteArray id = Field::textOf(row[size_t(iddoc)]);
        if (rowType == 1) {
            const fb::ResultSet header = fb::fetchAll(originTr, voucherHeaderStatement(id));
            ++r.statements;
            if (header.rows.empty()) continue;
            const Row& h = header.rows.front();
            const fb::ResultSet found = fb::fetchAll(
                destinationTr, voucherLookupStatement(Field::textOf(h[1]), Field::textOf(h[2]), Field::textOf(h[3])));
            ++r.statements;
            if (!found.rows.empty()) {
                fb::fetchAll(originTr, voucherSumsStatement(id));
                fb::fetchAll(destinationTr, voucherSumsStatement(Field::textOf(found.rows.front()[0])));
                r.statements += 2;
            }
            ++r.lines;
        } else if (const DocumentComparison* c = documentComparison(rowType)) {
            const fb::ResultSet o = fb::fetchAll(originTr, originStatement(*c, id));
            ++r.statements;
            if (o.rows.empty()) continue;
            fb::fetchAll(destinationTr, destinationStatement(*c, splitCode(Field::textOf(row[size_t(code)]), c->width)));
            ++r.statements;
            ++r.lines;
        }
    }
    destinationTr.commit();
    destination.detach();
    r.seconds = double(timer.nsecsElapsed()) / 1e9;
    return r;
}

struct RunResult {
    double seconds = 0;
    long long rows = 0;
    long long lines = 0;
    double peakMb = 0;   // peak resident memory during the run (of the process, where it cannot be reset)
};

RunResult windowRun(const Setup& s, TestAppFolder& folder, const QByteArray& type, QList<Dialogs::Shown>& shown)
{
    auto w = std::make_unique<Tfprincipalkvarel>();
    w->primeravez = false;   // no access dialog: the login is done here
    w->DbGeneral->setDatabaseName(s.entry() + "/datos/general.fdb");
    w->DbGeneral->Params.set("User_Name", "SYSDBA");
    w->DbGeneral->Params.set("password", s.server->password().toLatin1());
    w->DbGeneral->Open();
    w->usuarioorigen = "SYSDBA";
    w->claveorigen = Codificar(s.server->password().toLatin1());
    w->servidororigen = s.entry();
    w->servidordestino = s.entry();
    w->usuariodestino = "SYSDBA";
    w->clavedestino = s.server->password().toLatin1();
    w->show();
    QCoreApplication::processEvents();
    w->SerOri1->setTextValue(w->servidororigen);
    w->LCiaOri->setKeyValue(kOriginCode);
    w->CiaDes->setText(QString::fromLatin1(kDestinationCode));
    w->NroOp->setText(QString::fromLatin1(type));
    w->FecIni->setValue(QDateTime(kFirst, QTime(0, 0)));
    w->FecFin->setValue(QDateTime(kLast, QTime(0, 0)));
    QCoreApplication::processEvents();
    folder.removeFile("comparacion" + QString::fromLatin1(type) + ".txt");

    RunResult r;
    resetPeakRss();
    QElapsedTimer timer;
    timer.start();
    guarded(w.get(), [&] { w->SpeedButton1Click(w.get()); });
    r.seconds = double(timer.nsecsElapsed()) / 1e9;
    r.peakMb = maxRssMb();
    r.rows = w->ProgressBar1->Position();
    r.lines = folder.lines("comparacion" + QString::fromLatin1(type) + ".txt").size();
    if (!shown.isEmpty()) {
        for (const Dialogs::Shown& m : shown) std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
        shown.clear();
    }
    return r;
}

} // namespace

// The offscreen platform's note on size hints, once per window, is noise here.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.contains(QLatin1String("propagateSizeHints"))) return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

int main(int argc, char** argv)
{
    qInstallMessageHandler(quietMessages);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    int rows = 10000;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows") && i + 1 < args.size()) {
            rows = args[++i].toInt();
        } else {
            std::fprintf(stderr, "usage: bench_run [--rows N]\n");
            return 2;
        }
    }
    if (rows < 10) {
        std::fprintf(stderr, "bench_run: --rows needs a number of at least 10\n");
        return 2;
    }

    try {
        SystemFormats& f = SystemFormats::instance();
        f.shortDateFormat = QStringLiteral("dd/MM/yyyy");
        f.longTimeFormat = QStringLiteral("HH:mm:ss");
        f.decimalSeparator = QLatin1Char('.');
        QList<Dialogs::Shown> shown;
        Dialogs::setObserver([&](const Dialogs::Shown& m) { shown.append(m); });

        QElapsedTimer fillTimer;
        fillTimer.start();
        FirebirdServer server;
        QTemporaryDir folderDir;
        TestAppFolder folder(folderDir.path() + QStringLiteral("/app"));
        const Setup s{&server, server.dataRoot()};
        const QString general = server.createGeneral(s.root);
        server.execute(general, "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('001', 'Origen');"
                                "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('002', 'Destino');");
        const QString originDb = server.createCompany(s.root, QString::fromLatin1(kOriginCode));
        const QString destinationDb = server.createCompany(s.root, QString::fromLatin1(kDestinationCode));

        const int others = std::max(1, rows / 10);
        Filler fill;
        fill.simple(21, "FACTURAS_COMPRA", "FACO", "FACO_TOTAL", "FC", 6, rows);
        fill.simple(31, "FACTURAS", "FACT", "FACT_TOTAL", "FV", 8, others);
        fill.receipts(others);
        fill.vouchers(others);
        server.execute(originDb, fill.origin);
        server.execute(destinationDb, fill.destination);
        server.execute(originDb, QString::fromLatin1(kOriginIndexes));
        server.execute(destinationDb, QString::fromLatin1(kDestinationIndexes));
        std::printf("bench_run: %d audit rows of type 21, %d each of types 31, 11 and 1; filled in %.1f s\n", rows,
                    others, double(fillTimer.elapsed()) / 1000.0);
        std::printf("%-5s %8s %8s %10s %8s %7s %10s %8s\n", "type", "rows", "run s", "rows/s", "bare s", "ratio",
                    "statements", "peak MB");
        std::fflush(stdout);

        bool ratioMet = true;
        double worstRatio = 0;
        double peak21 = 0;
        for (const char* type : {"21", "31", "11", "1"}) {
            // Alternated, best of two each: the first pass also warms the caches.
            const BareResult bare1 = bareLoop(s, type);
            const RunResult run1 = windowRun(s, folder, type, shown);
            const BareResult bare2 = bareLoop(s, type);
            const RunResult run2 = windowRun(s, folder, type, shown);
            const double bare = std::min(bare1.seconds, bare2.seconds);
            const double run = std::min(run1.seconds, run2.seconds);
            const double peak = std::max(run1.peakMb, run2.peakMb);
            const double ratio = run / bare;
            worstRatio = std::max(worstRatio, ratio);
            ratioMet = ratioMet && ratio <= 1.3;
            if (QByteArray(type) == "21") peak21 = peak;
            std::printf("%-5s %8lld %8.2f %10.0f %8.2f %7.3f %10lld %8.1f\n", type, run1.rows, run, double(run1.rows) / run,
                        bare, ratio, bare1.statements, peak);
            if (run1.rows != bare1.rows || run1.lines != bare1.lines)
                std::printf("      MISMATCH: the run walked %lld rows and wrote %lld lines, the bare loop %lld and %lld\n",
                            run1.rows, run1.lines, bare1.rows, bare1.lines);
            std::fflush(stdout);
        }
        std::printf("run within 1.3x of the bare loop: %s (worst %.3f)\n", ratioMet ? "yes" : "NO", worstRatio);
        if (rows >= 100000)
            std::printf("%d rows under 200 MB: %s (%.1f MB during the type 21 run)\n", rows,
                        peak21 < 200 ? "yes" : "NO", peak21);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_run: %s\n", e.what());
        return 1;
    }
    return 0;
}
