// Benchmark of the reconciliation run against the lower bound of its data
// work (type 21).
//
// For each size it fills an origin and a destination company database on a
// private Firebird server and times, best of --repeat, alternating:
//   run    the main window's "Enviar" on the offscreen platform
//   loop   the run's per-row statements as text through the same client
//          layer, with no window
//   lower  one origin statement joining the audit rows with the invoices and
//          one destination read, matched in memory and written to a file
//   paced  lower, with the window's row line and bar shown every 16 ms
// on the loopback server, on the embedded engine (a copy of the files) and
// through a delaying relay that counts round trips. Each measurement runs in
// a child process of this program, so that its peak memory is its own.
//
//   bench_run [--rows N[,N...]] [--targets server,embedded,relay]
//             [--variants run,loop,lower,paced] [--repeat R]
//             [--delay-ms D] [--relay-rows M] [--schema text|integer]
#include "fill.h"
#include "firebirdserver.h"
#include "variants.h"

#include "platform/formats.h"
#include "platform/forms.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>

namespace {

struct Options {
    // Each list option given on the command line replaces its default list whole.
    QList<int> sizes{10000, 100000};
    QStringList targets{"server", "embedded", "relay"};
    QList<QByteArray> variants{"run", "loop", "lower", "paced"};
    int repeat = 3;
    int delayMs = 2;
    int relayRows = 2000;   // 0: the per-row loop walks every row through the relay too
    // Set by --schema integer; passed to the fill and to every child.
    bool integerNumbers = false;
};

const char* const kUsage =
    "usage: bench_run [--rows N[,N...]] [--targets server,embedded,relay] [--variants run,loop,lower,paced]\n"
    "                 [--repeat R] [--delay-ms D] [--relay-rows M] [--schema text|integer]\n"
    "  --rows        audit rows of type 21 (default 10000,100000)\n"
    "  --repeat      passes per variant, the best counts (default 3)\n"
    "  --delay-ms    delay of the relay in each direction (default 2)\n"
    "  --relay-rows  through the relay, the per-row loop walks the first days holding at most M rows\n"
    "                and its time is extrapolated (default 2000; 0: every row)\n"
    "  --schema      text: document numbers and prefixes as texts (default); integer: INTEGER numbers\n"
    "                and case-insensitive prefixes (ES_ES_CI_AI), lower case in the destination\n"
    "longer passes, run by hand (not in CI):\n"
    "  bench_run --rows 1000000 --targets server --variants run,lower     peak memory and time at 1M rows\n"
    "  bench_run --rows 100000 --targets relay --delay-ms 20 --variants run,lower   a 20 ms link\n";

// Accepts only a whole number of at least `least`; on failure out keeps its earlier value.
bool parseNumber(const QString& text, int least, int& out)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < least) return false;
    out = n;
    return true;
}

// Throws std::invalid_argument with the reason.
Options parseOptions(const QStringList& args)
{
    Options o;
    // From index 1, past the program path, arguments come in option-value pairs; an option with
    // nothing after it throws before its name is even checked.
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (i + 1 >= args.size()) throw std::invalid_argument("missing value after " + a.toStdString());
        const QString v = args[++i];
        if (a == "--rows") {
            o.sizes.clear();
            for (const QString& part : v.split(',')) {
                int n = 0;
                // Each comma-separated size must be at least 10; an empty part fails to parse and
                // throws.
                if (!parseNumber(part, 10, n)) throw std::invalid_argument("--rows needs numbers of at least 10");
                o.sizes.append(n);
            }
        } else if (a == "--targets") {
            o.targets = v.split(',');
            for (const QString& t : o.targets)
                if (t != "server" && t != "embedded" && t != "relay")
                    throw std::invalid_argument("unknown target " + t.toStdString());
        } else if (a == "--variants") {
            o.variants.clear();
            for (const QString& part : v.split(',')) {
                if (part != "run" && part != "loop" && part != "lower" && part != "paced")
                    throw std::invalid_argument("unknown variant " + part.toStdString());
                o.variants.append(part.toLatin1());
            }
        } else if (a == "--repeat") {
            if (!parseNumber(v, 1, o.repeat)) throw std::invalid_argument("--repeat needs a number of at least 1");
        } else if (a == "--delay-ms") {
            if (!parseNumber(v, 0, o.delayMs)) throw std::invalid_argument("--delay-ms needs a number of at least 0");
        } else if (a == "--relay-rows") {
            if (!parseNumber(v, 0, o.relayRows)) throw std::invalid_argument("--relay-rows needs a number of at least 0");
        } else if (a == "--schema") {
            if (v != "text" && v != "integer") throw std::invalid_argument("--schema is text or integer");
            o.integerNumbers = v == "integer";
        } else {
            throw std::invalid_argument("unknown option " + a.toStdString());
        }
    }
    return o;
}

// --- Child side ------------------------------------------------------------------

int childMain(int argc, char** argv)
{
    VariantJob job;
    // The password arrives through the environment that runChild sets.
    job.password = qgetenv("BENCH_RUN_PASSWORD");
    // argv[1] is "--child", so pairs start at index 2; an unknown key is skipped, and a last key
    // without a value is dropped.
    for (int i = 2; i + 1 < argc; i += 2) {
        const QByteArray key = argv[i];
        const QByteArray value = argv[i + 1];
        if (key == "--variant") job.variant = value;
        else if (key == "--root") job.root = QString::fromLocal8Bit(value);
        else if (key == "--port") job.serverPort = value.toInt();
        else if (key == "--delay") job.delayMs = value.toInt();
        else if (key == "--last") job.last = QDate::fromString(QString::fromLatin1(value), Qt::ISODate);
        else if (key == "--expected") job.expectedRows = value.toLongLong();
        else if (key == "--app") job.appFolder = QString::fromLocal8Bit(value);
        else if (key == "--schema") job.integerNumbers = value == "integer";
    }
    std::unique_ptr<QCoreApplication> app;
    // Only the run and paced variants drive the window and get an Application; the others need
    // only a QCoreApplication.
    if (job.variant == "run" || job.variant == "paced")
        app = std::make_unique<Application>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    // Fixed date, time and decimal formats are set before the variant runs, the same in every
    // child.
    SystemFormats& f = SystemFormats::instance();
    f.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    f.longTimeFormat = QStringLiteral("HH:mm:ss");
    f.decimalSeparator = QLatin1Char('.');
    try {
        const VariantResult r = runVariant(job);
        // One line of six words that runChild parses: RESULT, seconds, rows, lines, round trips
        // and peak megabytes.
        std::printf("RESULT %.6f %lld %lld %lld %.1f\n", r.seconds, r.rows, r.lines, r.roundTrips, r.peakMb);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_run (%s): %s\n", job.variant.constData(), e.what());
        return 1;
    }
    return 0;
}

// --- Driver side -----------------------------------------------------------------

VariantResult runChild(const VariantJob& job)
{
    QProcess child;
    // The child's errors reach the terminal directly; its standard output is kept for the result
    // line.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BENCH_RUN_PASSWORD"), QString::fromLatin1(job.password));   // not on the command line
    child.setProcessEnvironment(env);
    // The arguments are the pairs that childMain reads, after "--child", which main uses to choose
    // the child side.
    child.start(QCoreApplication::applicationFilePath(),
                {"--child", "--variant", QString::fromLatin1(job.variant), "--root", job.root, "--port",
                 QString::number(job.serverPort), "--delay", QString::number(job.delayMs), "--last", job.last.toString(Qt::ISODate), "--expected",
                 QString::number(job.expectedRows), "--app", job.appFolder, "--schema",
                 job.integerNumbers ? "integer" : "text"});
    // Two hours is 7,200,000 ms; a child still running after that is killed and given 5 s to end
    // before the throw.
    const int limitMs = 2 * 3600 * 1000;
    if (!child.waitForFinished(limitMs)) {
        child.kill();
        child.waitForFinished(5000);
        throw std::runtime_error("the " + job.variant.toStdString() + " child did not finish in 2 hours");
    }
    // The output is read before the status checks, trimmed and split on single spaces.
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    // A crash is reported apart from a failure; a failure is a nonzero exit code or any output
    // other than the six-word result line.
    if (child.exitStatus() != QProcess::NormalExit)
        throw std::runtime_error("the " + job.variant.toStdString() + " child crashed");
    if (child.exitCode() != 0 || words.size() != 6 || words[0] != "RESULT")
        throw std::runtime_error("the " + job.variant.toStdString() + " child failed (exit code "
                                 + std::to_string(child.exitCode()) + ")");
    VariantResult r;
    r.seconds = words[1].toDouble();
    r.rows = words[2].toLongLong();
    r.lines = words[3].toLongLong();
    r.roundTrips = words[4].toLongLong();
    r.peakMb = words[5].toDouble();
    return r;
}

// Audit rows of type 21 selected by the run, per day of the benchmark's month.
QMap<QDate, long long> rowsPerDay(FirebirdServer& server, const QString& root)
{
    // Counts, per day, the inserted and updated type-21 audit rows of company 001 from kFirst to
    // kLast; the tool's text output is parsed line by line.
    const QString out = server.query(
        root + "/datos/001/norvale.fdb",
        QStringLiteral("SELECT AUDI_FECHA, COUNT(*) FROM AUDITORIA WHERE TIDO_COD = 21 AND AUDI_OPER IN ('I', 'U') "
                       "AND AUDI_FECHA BETWEEN '%1' AND '%2' GROUP BY AUDI_FECHA;")
            .arg(kFirst.toString(Qt::ISODate), kLast.toString(Qt::ISODate)));
    QMap<QDate, long long> days;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.simplified().split(' ');
        // Only lines holding a date and a count are kept; headers and other text are skipped, and
        // if no day remains the call throws with the whole output.
        if (parts.size() != 2) continue;
        const QDate d = QDate::fromString(parts[0], Qt::ISODate);
        if (d.isValid()) days[d] = parts[1].toLongLong();
    }
    if (days.isEmpty()) throw std::runtime_error("cannot count the audit rows: " + out.toStdString());
    return days;
}

void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    // Recurses into folders. QFile::copy refuses an existing target, so the copy must go to a
    // fresh folder, and the first file that fails to copy throws.
    for (const QFileInfo& e : QDir(from).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot)) {
        const QString target = to + '/' + e.fileName();
        if (e.isDir()) copyTree(e.filePath(), target);
        else if (!QFile::copy(e.filePath(), target))
            throw std::runtime_error("cannot copy " + e.filePath().toStdString());
    }
}

// Per variant across passes: best holds the fastest pass, peakMb the highest peak of any pass, and
// walked and factor come from the last pass.
struct Best {
    VariantResult best;
    double peakMb = 0;
    bool measured = false;
    double factor = 1;       // full rows / rows walked, when extrapolated
    long long walked = 0;
};

// English grouping with no decimals: 12345.6 gives "12,346".
QString grouped(double v) { return QLocale(QLocale::English).toString(v, 'f', 0); }

int driverMain(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // --help is answered before parsing; a bad option exits with 2 after the usage.
    if (app.arguments().contains("--help")) {
        std::printf("%s", kUsage);
        return 0;
    }
    Options o;
    try {
        o = parseOptions(app.arguments());
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "bench_run: %s\n%s", e.what(), kUsage);
        return 2;
    }
    // Set in this process before any child starts. runChild copies the system environment, so
    // every child gets this, and FIREBIRD_LOCK below as well.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir work;
    // The lock folder lies inside the temporary folder and is removed with it at the end.
    qputenv("FIREBIRD_LOCK", (work.path() + "/lock").toLocal8Bit());   // the embedded engine's, private

    struct Check { QString what; bool met; };
    QList<Check> checks;
    // Only the 100,000-row server run sets it, so the 20% check at larger sizes applies only when
    // 100000 comes earlier in --rows.
    double runPeakAt100k = 0;   // the run's peak memory on the server at 100,000 rows, when measured
    try {
        QElapsedTimer total;
        total.start();
        FirebirdServer server;
        // Each size fills its own databases, then is measured against every target.
        for (const int size : o.sizes) {
            QElapsedTimer fillTimer;
            fillTimer.start();
            // A separate data root per size, under the server's data root.
            const QString root = server.dataRoot() + QStringLiteral("/n%1").arg(size);
            fillDatabases(server, root, size, o.integerNumbers);
            const QMap<QDate, long long> days = rowsPerDay(server, root);
            long long fullRows = 0;
            for (long long n : days) fullRows += n;
            // The last day of the capped relay range: the most days holding at most relayRows rows.
            QDate cappedLast = days.firstKey();
            long long cappedRows = 0;
            long long sum = 0;
            // With relayRows 2000 and days of 900, 800 and 700 rows, sums 900 and 1700 are taken
            // and 2400 breaks, so cappedLast is the second day and cappedRows 1700. The first day
            // is always taken, even when it alone holds more than relayRows.
            for (auto it = days.begin(); it != days.end(); ++it) {
                sum += it.value();
                if (sum > o.relayRows && it != days.begin()) break;
                cappedLast = it.key();
                cappedRows = sum;
            }
            QString embeddedRoot;
            if (o.targets.contains("embedded")) {
                // A per-size copy of the data folders in the temporary folder, for the embedded
                // engine.
                embeddedRoot = work.path() + QStringLiteral("/embedded%1").arg(size);
                copyTree(root + "/datos", embeddedRoot + "/datos");
            }
            std::printf("\n%d purchase invoices audited (type 21; %lld audit rows in the range), N/10 each of types "
                        "31, 11 and 1; %s; filled in %.1f s\n", size, fullRows,
                        o.integerNumbers ? "INTEGER numbers, case-insensitive prefixes" : "numbers and prefixes as texts",
                        double(fillTimer.elapsed()) / 1000.0);
            std::printf("%-9s %-6s %9s %10s %9s %8s  %s\n", "target", "variant", "best s", "rows/s", "trips/row",
                        "peak MB", "note");
            std::fflush(stdout);

            for (const QString& target : o.targets) {
                QMap<QByteArray, Best> results;
                // Each pass runs every variant once in order, so the variants alternate instead of
                // running their repeats back to back.
                for (int pass = 0; pass < o.repeat; ++pass) {
                    for (const QByteArray& variant : o.variants) {
                        VariantJob job;
                        job.variant = variant;
                        job.root = target == "embedded" ? embeddedRoot : root;
                        // Only the embedded target gets port 0 and the copied root; only the relay
                        // target gets a delay, and the others get -1.
                        job.serverPort = target == "embedded" ? 0 : server.port();
                        job.delayMs = target == "relay" ? o.delayMs : -1;
                        job.password = server.password().toLatin1();
                        // Only the loop variant through the relay is capped, and only when the cap
                        // leaves rows out; its job then ends at cappedLast and expects cappedRows.
                        const bool capped = target == "relay" && o.relayRows > 0 && cappedRows < fullRows
                                            && variant == "loop";
                        job.last = capped ? cappedLast : kLast;
                        job.expectedRows = capped ? cappedRows : fullRows;
                        // One app folder per target, shared by every variant and pass; the reports
                        // compared below are read from it after all passes.
                        job.appFolder = work.path() + "/app-" + target;
                        job.integerNumbers = o.integerNumbers;
                        const VariantResult r = runChild(job);
                        Best& b = results[variant];
                        // A result replaces the best only when faster; the first pass always sets
                        // it.
                        if (!b.measured || r.seconds < b.best.seconds) b.best = r;
                        b.peakMb = std::max(b.peakMb, r.peakMb);
                        b.measured = true;
                        // walked and factor are overwritten on each pass; e.g. 10000 full rows
                        // over 1700 walked give a factor of about 5.88.
                        b.walked = r.rows;
                        b.factor = r.rows > 0 ? double(fullRows) / double(r.rows) : 1;
                    }
                }
                // Every variant writing a report must write the run's lines.
                QByteArray runReport;
                QFile runFile(work.path() + "/app-" + target + "/" + reportName("run"));
                // The run's report counts only when its last pass walked every row; otherwise no
                // report comparison is printed.
                const bool runComplete = results.contains("run") && results["run"].walked == fullRows;
                if (runComplete && runFile.open(QIODevice::ReadOnly)) runReport = runFile.readAll();
                QString sameReport;
                for (const QByteArray& v : {QByteArray("lower"), QByteArray("paced")}) {
                    if (!results.contains(v) || runReport.isEmpty()) continue;
                    QFile f(work.path() + "/app-" + target + "/" + reportName(v));
                    // A byte-for-byte comparison; a report that cannot be opened counts as
                    // differing.
                    const bool same = f.open(QIODevice::ReadOnly) && f.readAll() == runReport;
                    sameReport += QStringLiteral("%1 report %2 the run's; ").arg(QString::fromLatin1(v),
                                                                                same ? "equals" : "DIFFERS FROM");
                }

                const QString label = target == "relay" ? QStringLiteral("relay %1ms").arg(o.delayMs) : target;
                QMap<QByteArray, double> seconds;
                for (const QByteArray& v : o.variants) {
                    const Best& b = results[v];
                    // The printed seconds are the best pass scaled to every row: 2.0 s over 1700
                    // of 10000 rows gives about 11.8 s, and rows per second use the full count.
                    const double s = b.best.seconds * b.factor;
                    seconds[v] = s;
                    // Round trips per row of the best pass; "-" when the count is negative or the
                    // pass walked no row.
                    const QString trips = b.best.roundTrips >= 0 && b.best.rows > 0
                        ? QString::number(double(b.best.roundTrips) / double(b.best.rows), 'f', 3) : QStringLiteral("-");
                    const QString walkedDays = cappedLast == kFirst
                        ? kFirst.toString("d MMM")
                        : kFirst.toString("d MMM") + " to " + cappedLast.toString("d MMM");
                    // A note appears only for a real extrapolation; a factor of 1, up to rounding,
                    // prints none.
                    const QString note = b.factor > 1.0001
                        ? QStringLiteral("extrapolated from %1 rows (%2): %3 s")
                              .arg(b.walked).arg(walkedDays).arg(b.best.seconds, 0, 'f', 2)
                        : QString();
                    std::printf("%-9s %-6s %9.3f %10s %9s %8.1f  %s\n", qPrintable(label), v.constData(), s,
                                qPrintable(grouped(double(fullRows) / s)), qPrintable(trips), b.peakMb,
                                qPrintable(note));
                }
                QString ratios;
                // Each of run, loop and paced as a multiple of lower's seconds, when both were
                // measured.
                if (seconds.contains("lower")) {
                    for (const QByteArray& v : {QByteArray("run"), QByteArray("loop"), QByteArray("paced")})
                        if (seconds.contains(v))
                            ratios += QStringLiteral("%1/lower %2  ").arg(QString::fromLatin1(v))
                                          .arg(seconds[v] / seconds["lower"], 0, 'f', 2);
                }
                if (!ratios.isEmpty() || !sameReport.isEmpty())
                    std::printf("%-9s %s%s\n", "", qPrintable(ratios), qPrintable(sameReport));
                std::fflush(stdout);

                if (results.contains("run")) {
                    // Checks apply only where the run was measured: its time against lower on
                    // loopback, its time through the relay from 100,000 rows, and its peak memory
                    // on the server.
                    if (target == "server" && seconds.contains("lower"))
                        checks.append({QStringLiteral("run within 1.5x of the lower bound on loopback at %1 rows").arg(size),
                                       seconds["run"] <= 1.5 * seconds["lower"]});
                    if (target == "relay" && size >= 100000)
                        checks.append({QStringLiteral("%1 rows through the %2 ms relay in under 30 s").arg(size).arg(o.delayMs),
                                       seconds["run"] < 30});
                    const double peak = results["run"].peakMb;
                    if (target == "server" && size >= 100000 && size < 1000000)
                        checks.append({QStringLiteral("run's peak memory at %1 rows under 200 MB").arg(size), peak < 200});
                    if (target == "server" && size >= 1000000) {
                        // The memory limit is 300 MB from 1,000,000 rows and 400 MB from
                        // 5,000,000.
                        const double limit = size >= 5000000 ? 400 : 300;
                        checks.append({QStringLiteral("run's peak memory at %1 rows under %2 MB").arg(size).arg(limit),
                                       peak < limit});
                        if (runPeakAt100k > 0)
                            checks.append({QStringLiteral("run's peak memory at %1 rows within 20% of 100,000 rows'").arg(size),
                                           peak <= 1.2 * runPeakAt100k});
                    }
                    // Set after this size's own checks, so only later sizes compare with it.
                    if (target == "server" && size == 100000) runPeakAt100k = peak;
                }
            }
        }
        std::printf("\n");
        // Each check printed as yes or NO; the exit code stays 0 either way.
        for (const Check& c : checks) std::printf("%s: %s\n", qPrintable(c.what), c.met ? "yes" : "NO");
        std::printf("total %.0f s\n", double(total.elapsed()) / 1000.0);
    } catch (const std::exception& e) {
        // A failure anywhere, a failed child included, ends the whole benchmark with exit code 1.
        std::fprintf(stderr, "bench_run: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

// The offscreen platform's notes on size hints and the runtime folder are noise here.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Drops only those two offscreen notes; every other message goes to standard error in Qt's
    // format.
    if (text.contains(QLatin1String("propagateSizeHints")) || text.contains(QLatin1String("XDG_RUNTIME_DIR"))) return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

int main(int argc, char** argv)
{
    qInstallMessageHandler(quietMessages);
    // runChild starts this same program with "--child" first, which selects the child side.
    if (argc > 1 && QByteArray(argv[1]) == "--child") return childMain(argc, argv);
    return driverMain(argc, argv);
}
