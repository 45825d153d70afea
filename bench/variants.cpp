/*
 * Runs one measured type 21 variant in this process and reports its time, rows, lines, peak memory
 * and relay round trips. runVariant builds the server entry, which is a local root, the server
 * port, or a DelayRelay in front of it. It then removes the variant's old report and dispatches to
 * the per-row statement loop, the LowerBound reader, the window's own run, or the window driven by
 * LowerBound. Each variant calls the started hook right before its timer starts, so setup such as
 * attaching the origin or opening the window is left out of the peak and the round-trip count.
 */
#include "variants.h"

#include "appfolder.h"
#include "fill.h"
#include "lowerbound.h"
#include "relay.h"

#include "app/comparisons.h"
#include "app/principalkvarel.h"
#include "platform/fbclient.h"
#include "scrambler/utilcodif.h"

#include <QElapsedTimer>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Peak resident memory of the process in MB (VmHWM).
double peakRssMb()
{
    // Reads the status file word by word up to the VmHWM label, then takes the number after it in
    // kB; 2048 kB gives 2.0. It returns 0 when the label is absent.
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmHWM:") {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
    }
    return 0;
}

// Resets the kernel's resident high-water mark of this process.
void resetPeakRss()
{
    // Writing 5 to clear_refs resets the kernel's peak resident size, so a later VmHWM covers only
    // what follows.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

struct Target {
    QByteArray entry;   // server entry: "localhost/<port>:<root>" or the local root
    QByteArray password;

    // With entry "localhost/4000:/srv" and code "X", this gives
    // "localhost/4000:/srv/datos/X/norvale.fdb".
    QByteArray database(const char* code) const { return entry + "/datos/" + code + "/norvale.fdb"; }
    fb::ConnectOptions options(const char* code) const
    {
        fb::ConnectOptions o;
        o.database = database(code);
        o.user = "SYSDBA";
        o.password = password;
        return o;
    }
    DirectLogin login(const char* code) const { return {database(code), "SYSDBA", password}; }
};

int columnIndex(const fb::ResultSet& r, const char* name)
{
    for (int i = 0; i < r.columns.size(); ++i)
        if (r.columns[i].name == name) return i;
    throw std::runtime_error(std::string("no column ") + name);
}

// The run's per-row statements, as text, through the same client layer, with
// no window, no datasets and no file. Timed from the destination attachment.
VariantResult perRowLoop(const Target& t, QDate last, const std::function<void()>& started)
{
    VariantResult r;
    fb::Attachment origin(t.options(kOriginCode));
    fb::Transaction originTr(origin);
    QElapsedTimer timer;
    // The origin is attached before started, so only the destination attachment and the statements
    // fall inside the timing.
    started();
    timer.start();
    fb::Attachment destination(t.options(kDestinationCode));
    fb::Transaction destinationTr(destination);
    const fb::ResultSet audit = fb::fetchAll(originTr, auditStatement("21", kFirst, last));
    const int tido = columnIndex(audit, "TIDO_COD");
    const int iddoc = columnIndex(audit, "AUDI_IDDOC");
    const int code = columnIndex(audit, "AUDI_COD");
    for (const Row& row : audit.rows) {
        ++r.rows;
        const int rowType = int(row[size_t(tido)].i);
        const QByteArray id = Field::textOf(row[size_t(iddoc)]);
        // A type 1 row reads its header from the origin and looks it up in the destination by
        // header columns 1 to 3. The sums of both sides are read only when a match exists, and a
        // line is counted whenever the header exists.
        if (rowType == 1) {
            const fb::ResultSet header = fb::fetchAll(originTr, voucherHeaderStatement(id));
            if (header.rows.empty()) continue;
            const Row& h = header.rows.front();
            const fb::ResultSet found = fb::fetchAll(
                destinationTr, voucherLookupStatement(Field::textOf(h[1]), Field::textOf(h[2]), Field::textOf(h[3])));
            if (!found.rows.empty()) {
                fb::fetchAll(originTr, voucherSumsStatement(id));
                fb::fetchAll(destinationTr, voucherSumsStatement(Field::textOf(found.rows.front()[0])));
            }
            ++r.lines;
        } else if (const DocumentComparison* c = documentComparison(rowType)) {
            const fb::ResultSet o = fb::fetchAll(originTr, originStatement(*c, id));
            if (o.rows.empty()) continue;
            fb::fetchAll(destinationTr, destinationStatement(*c, splitCode(Field::textOf(row[size_t(code)]), c->width)));
            ++r.lines;
        }
    }
    // The destination commit and detach are timed. The origin is released only after the timer is
    // read, when it leaves scope.
    destinationTr.commit();
    destination.detach();
    r.seconds = double(timer.nsecsElapsed()) / 1e9;
    return r;
}

// The main window logged in and set for a type 21 run over kFirst..last,
// with the origin company chosen (its database attached).
std::unique_ptr<Tfprincipalkvarel> openWindow(const Target& t, QDate last)
{
    auto w = std::make_unique<Tfprincipalkvarel>();
    // The window then gets its credentials from this code: the origin password is stored through
    // Codificar, and the destination password as given.
    w->primeravez = false;   // no access dialog: the login is done here
    w->DbGeneral->setDatabaseName(t.entry + "/datos/general.fdb");
    w->DbGeneral->Params.set("User_Name", "SYSDBA");
    w->DbGeneral->Params.set("password", t.password);
    w->DbGeneral->Open();
    w->usuarioorigen = "SYSDBA";
    w->claveorigen = Codificar(t.password);
    w->servidororigen = t.entry;
    w->servidordestino = t.entry;
    w->usuariodestino = "SYSDBA";
    w->clavedestino = t.password;
    w->show();
    QCoreApplication::processEvents();
    w->SerOri1->setTextValue(w->servidororigen);
    w->LCiaOri->setKeyValue(kOriginCode);
    w->CiaDes->setText(QString::fromLatin1(kDestinationCode));
    w->NroOp->setText(QStringLiteral("21"));
    w->FecIni->setValue(QDateTime(kFirst, QTime(0, 0)));
    w->FecFin->setValue(QDateTime(last, QTime(0, 0)));
    // Pending events of the filled fields are handled before returning, so the window has
    // processed them when the run starts.
    QCoreApplication::processEvents();
    return w;
}

} // namespace

QString reportName(const QByteArray& variant)
{
    // For example, "lower" gets "lower21.txt".
    return variant == "run" ? QStringLiteral("comparacion21.txt") : QString::fromLatin1(variant) + "21.txt";
}

VariantResult runVariant(const VariantJob& job)
{
    std::unique_ptr<DelayRelay> relay;
    Target t;
    t.password = job.password;
    // Port 0 opens the root as a local path. Otherwise a delayMs of 0 or more puts a relay in
    // front of the server and the entry names the relay's port, while -1 connects directly.
    if (job.serverPort == 0) {
        t.entry = job.root.toLocal8Bit();
    } else {
        int port = job.serverPort;
        if (job.delayMs >= 0) {
            relay = std::make_unique<DelayRelay>(job.serverPort, job.delayMs);
            port = relay->port();
        }
        t.entry = QStringLiteral("localhost/%1:%2").arg(port).arg(job.root).toLocal8Bit();
    }
    TestAppFolder folder(job.appFolder);
    const QString report = reportName(job.variant);
    // LowerBound appends to the report, and the line count read back later must cover this run
    // only, so any old report is removed first.
    folder.removeFile(report);

    long long tripsAtStart = 0;
    // Resets the memory peak and records the relay's count, so roundTrips covers only the timed
    // part.
    const auto started = [&] {
        resetPeakRss();
        if (relay) tripsAtStart = relay->roundTrips();
    };
    VariantResult r;
    if (job.variant == "loop") {
        r = perRowLoop(t, job.last, started);
    } else if (job.variant == "lower") {
        LowerBound lower(t.login(kOriginCode));
        lower.integerNumbers = job.integerNumbers;
        started();
        QElapsedTimer timer;
        timer.start();
        const LowerBound::Result done = lower.run(t.login(kDestinationCode), kFirst, job.last, folder.path(report));
        r.seconds = double(timer.nsecsElapsed()) / 1e9;
        r.rows = done.rows;
        r.lines = done.lines;
    } else if (job.variant == "run" || job.variant == "paced") {
        QList<Dialogs::Shown> shown;
        // Every message the window shows is collected, printed after timing, and fails the
        // variant.
        Dialogs::setObserver([&](const Dialogs::Shown& m) { shown.append(m); });
        auto w = openWindow(t, job.last);
        QElapsedTimer timer;
        if (job.variant == "run") {
            started();
            timer.start();
            guarded(w.get(), [&] { w->SpeedButton1Click(w.get()); });
            r.seconds = double(timer.nsecsElapsed()) / 1e9;
            r.rows = w->ProgressBar1->Position();
        } else {
            // The run's panel, row line and bar, shown at most every 16 ms.
            LowerBound lower(t.login(kOriginCode));
            lower.integerNumbers = job.integerNumbers;
            started();
            timer.start();
            w->Panel3->setCaption(QString::fromUtf8("Revisando información ... "));
            w->Panel3->setVisible(true);
            w->repaintNow();
            // The bar's maximum is the job's expected row count, narrowed to int, so LowerBound's
            // positions fill it.
            w->ProgressBar1->setMax(int(job.expectedRows));
            w->ProgressBar1->setMin(0);
            w->ProgressBar1->setPosition(0);
            w->Edit1->setVisible(true);
            const LowerBound::Result done =
                lower.run(t.login(kDestinationCode), kFirst, job.last, folder.path(report),
                          [&](const QByteArray& rowLine, long long position) {
                              w->Edit1->setText(QString::fromLatin1(rowLine));
                              w->ProgressBar1->setPosition(int(position));
                              w->repaintNow();
                          });
            w->Edit1->setVisible(false);
            w->Panel3->setVisible(false);
            w->repaintNow();
            r.seconds = double(timer.nsecsElapsed()) / 1e9;
            r.rows = done.rows;
        }
        r.peakMb = peakRssMb();   // before the report is read back here
        for (const Dialogs::Shown& m : shown) std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
        if (!shown.isEmpty()) throw std::runtime_error("the window showed a message");
        // For the window variants, lines are counted from the written report.
        r.lines = folder.lines(report).size();
    } else {
        throw std::runtime_error("unknown variant " + job.variant.toStdString());
    }
    if (r.peakMb == 0) r.peakMb = peakRssMb();
    // Without a relay, roundTrips keeps its default of -1.
    if (relay) r.roundTrips = relay->roundTrips() - tripsAtStart;
    return r;
}
