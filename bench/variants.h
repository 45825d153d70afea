#pragma once
// The measured variants, each run in a child process of the benchmark so
// that its peak memory is its own and the embedded engine's files are
// released when it ends.
#include <QByteArray>
#include <QDate>
#include <QString>

struct VariantJob {
    QByteArray variant;     // run, loop, lower or paced
    QString root;           // the folder holding datos/
    int serverPort = 0;     // 0: the embedded engine opens local paths
    int delayMs = -1;       // >= 0: through a delaying relay to serverPort
    QByteArray password;
    QDate last;             // the range is kFirst..last
    long long expectedRows = 0;   // audit rows in the range (the paced bar's maximum)
    QString appFolder;      // application folder of the window; the reports go there
    bool integerNumbers = false;  // the databases are of the schema variant (see fillDatabases)
};

struct VariantResult {
    double seconds = 0;
    long long rows = 0;        // audit rows walked
    long long lines = 0;       // report lines (the per-row loop writes none: lines it would write)
    long long roundTrips = -1; // counted at the relay; -1 without one
    double peakMb = 0;         // peak resident memory of the child during the timed part
};

// Runs the job in this process (the child); throws on failure.
VariantResult runVariant(const VariantJob& job);

// Report file of a variant in the application folder: the run's own
// "comparacion21.txt", else "<variant>21.txt".
QString reportName(const QByteArray& variant);
