// The company list after a login, on a general database with many companies
// that each carry a logo: the time from the login (the general database's
// connection) to the company box holding every company, on the loopback
// server and through the delaying relay.
#include "firebirdserver.h"
#include "relay.h"
#include "testwindow.h"

#include "app/principalkvarel.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

const char* const kUsage =
    "usage: bench_companies [--companies N] [--logo-bytes B] [--delay-ms D] [--repeat R]\n"
    "  --companies   companies in the general database (default 5000)\n"
    "  --logo-bytes  bytes of each company's logo (default 4096)\n"
    "  --delay-ms    delay of the relay in each direction (default 2)\n"
    "  --repeat      logins per target, the best counts (default 3)\n";

// Returns fallback when the option is absent. Otherwise the next argument must be a whole number
// of at least 0, or the program prints the usage and exits with 2, as it also does when the option
// comes last.
int option(const QStringList& args, const QString& name, int fallback)
{
    const qsizetype i = args.indexOf(name);
    if (i < 0) return fallback;
    bool ok = false;
    const int v = args.value(i + 1).toInt(&ok);
    if (!ok || v < 0) {
        std::fprintf(stderr, "bench_companies: %s takes a whole number\n%s", qPrintable(name), kUsage);
        std::exit(2);
    }
    return v;
}

// Logs a new main window in through `entry` and returns the seconds until
// its company box lists `companies` rows.
double login(const FirebirdServer& server, const QByteArray& entry, int companies)
{
    Tfprincipalkvarel w;
    QElapsedTimer timer;
    timer.start();
    logIn(w, entry, server.password().toLatin1(), entry, server.password().toLatin1(), QByteArray());
    const double seconds = timer.nsecsElapsed() / 1e9;
    // The time covers only logIn; the measurement throws unless the company table is then open
    // with exactly `companies` records.
    if (!w.TCompania->Active() || w.TCompania->RecordCount() != companies)
        throw std::runtime_error("the company list is not open with every company");
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets the benchmark run without a display, unless the environment
    // already names another platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains("--help")) {
        std::printf("%s", kUsage);
        return 0;
    }
    // Codes are three base-36 digits of the row number, so 46655 (36^3 - 1) is the highest number
    // that still gives three characters.
    const int companies = std::min(option(args, "--companies", 5000), 46655);   // three-character codes
    const int logoBytes = option(args, "--logo-bytes", 4096);
    const int delayMs = option(args, "--delay-ms", 2);
    // At least one login per target, so every target has a best time.
    const int repeat = std::max(1, option(args, "--repeat", 3));
    QList<Dialogs::Shown> shown;
    useTestFormats(shown);
    try {
        FirebirdServer server;
        const QString root = server.dataRoot();
        const QString general = server.createGeneral(root);
        // Company i gets the characters of d at i / 1296, i / 36 mod 36 and i mod 36, so i = 1297
        // gives "101". Its name follows from i, and its logo is logoBytes 'x' bytes cast to a
        // binary blob.
        server.execute(general, QStringLiteral(
            "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE i INTEGER = 1;\n"
            "DECLARE d CHAR(36) = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ'; BEGIN\n"
            "  WHILE (i <= %1) DO BEGIN\n"
            "    INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE, COMP_LOGO) VALUES (SUBSTRING(:d FROM :i / 1296 + 1 FOR 1)\n"
            "      || SUBSTRING(:d FROM MOD(:i / 36, 36) + 1 FOR 1) || SUBSTRING(:d FROM MOD(:i, 36) + 1 FOR 1),\n"
            "      'Empresa ' || :i, CAST(LPAD('', %2, 'x') AS BLOB SUB_TYPE 0));\n"
            "    i = i + 1;\n"
            "  END\nEND^\nSET TERM ; ^\n").arg(companies).arg(logoBytes));
        DelayRelay relay(server.port(), delayMs);
        // The relay's entry in host/port:path form, so logins through it pay its delay in both
        // directions.
        const QByteArray relayed = ("localhost/" + QString::number(relay.port()) + ":" + root).toLatin1();
        std::printf("%d companies with %d-byte logos\n", companies, logoBytes);
        for (const auto& [name, entry] : {std::pair{QStringLiteral("server"), server.serverEntry(root).toLatin1()},
                                          std::pair{QStringLiteral("relay %1 ms").arg(delayMs), relayed}}) {
            double best = 1e9;
            // A new window for each login; only the fastest of the repeats is printed.
            for (int r = 0; r < repeat; ++r) best = std::min(best, login(server, entry, companies));
            std::printf("%-12s login to a full company list: %.3f s\n", qPrintable(name), best);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_companies: %s\n", e.what());
        return 1;
    }
    // The exit code is 1 when `shown` gained entries during the run, even after every timing
    // printed.
    return shown.isEmpty() ? 0 : 1;
}
