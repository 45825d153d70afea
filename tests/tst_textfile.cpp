/*
 * Tests the text-file layer: turning a system path with backslashes into a local one, and
 * appending lines of comma-joined fields ending in CR LF through AppendFile. They also cover
 * holding and flushing lines, write failures on a full disk or under a file-size limit, log line
 * fields and reading the connection settings file. Two tests start this same executable again,
 * naming a single slot and passing the file through environment variables. Those child slots skip
 * themselves when no variable is set. All tests share one temporary folder, so each test uses file
 * names of its own.
 */
#include <QtTest>
#include <QTemporaryDir>

#include "fulldisk.h"
#include "platform/exceptions.h"
#include "platform/formats.h"
#include "platform/textfile.h"

#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <sys/resource.h>

namespace {

// A file that cannot be opened reads as "<missing>", so an expected empty content cannot match by
// accident.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// If the open fails, QVERIFY records the failure and returns from put only; the calling test goes
// on.
void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class TstTextFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void localPathReadsBackslashes_data();
    void localPathReadsBackslashes();
    void firstLineCreatesFile();
    void appendContinuesLastLine();
    void missingFolderIsPassedOver();
    void linesOfFields_data();
    void linesOfFields();
    void textReachesFileOnClose();
    void concurrentWritersKeepWholeLines();
    void appendingChild();
    void failedWriteTakesLineBack();
    void heldLinesKeepWholeLines();
    void sizeLimitIsAFailedWrite();
    void limitedChild();
    void logLineStartsWithDateAndTime();
    void connectionSettings_data();
    void connectionSettings();
    void connectionSettingsNotOpened();

private:
    // Lines each child writes in each of its two phases, so each tag totals 2 × 4000 = 8000 lines.
    static constexpr int kChildLines = 4000;
    // Created once with the test object and shared by every test function.
    QTemporaryDir dir_;
    // A path as the system builds it: folder + "\NAME".
    QString systemPath(const QString& name) const { return dir_.path() + "\\" + name; }
    // The same file with a forward slash, used to read back what AppendFile wrote through
    // systemPath.
    QString local(const QString& name) const { return dir_.path() + "/" + name; }
};

// Runs before each test.
void TstTextFile::init()
{
    QVERIFY(dir_.isValid());
}

// Every backslash becomes a slash, including doubled ones: the source text "\\\\" is two
// backslashes and gives "//". An empty folder leaves an absolute "/ERRORES.TXT".
void TstTextFile::localPathReadsBackslashes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty folder") << "\\ERRORES.TXT" << "/ERRORES.TXT";
    QTest::newRow("folder") << "/srv/tessomar\\SERVIDORES.cfg" << "/srv/tessomar/SERVIDORES.cfg";
    QTest::newRow("folder ending in backslash") << "/srv/t\\\\x.txt" << "/srv/t//x.txt";
    QTest::newRow("no backslash") << "/a/b.txt" << "/a/b.txt";
}

void TstTextFile::localPathReadsBackslashes()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(localPath(path), expected);
}

// AppendFile creates a missing file. The content is checked only after f goes out of scope.
void TstTextFile::firstLineCreatesFile()
{
    QVERIFY(!QFile::exists(local("nuevo.txt")));
    {
        AppendFile f(systemPath("nuevo.txt"));
        QVERIFY(f.isOpen());
        f.writeLine({"a", "b"});
    }
    QCOMPARE(contents(local("nuevo.txt")), QByteArray("a,b\r\n"));
}

// When the old file does not end in a line break, the new line continues its last line without
// adding one.
void TstTextFile::appendContinuesLastLine()
{
    put(local("viejo.txt"), "first\r\nsecond");
    AppendFile f(systemPath("viejo.txt"));
    f.writeLine({"x", "y"});
    f.close();
    QCOMPARE(contents(local("viejo.txt")), QByteArray("first\r\nsecondx,y\r\n"));
    // A second opening appends after that line.
    AppendFile g(systemPath("viejo.txt"));
    g.writeLine({"z"});
    g.close();
    QCOMPARE(contents(local("viejo.txt")), QByteArray("first\r\nsecondx,y\r\nz\r\n"));
}

// A file in a missing folder stays unopened. Writes and even a repeated close then do nothing and
// raise nothing, and the folder is not created.
void TstTextFile::missingFolderIsPassedOver()
{
    put(local("existe.txt"), "kept\r\n");
    {
        AppendFile lost(dir_.path() + "/no/such/folder\\errorenvio.txt");
        QVERIFY(!lost.isOpen());
        lost.writeLine({"lost"});
        lost.write("more");
        lost.close();
        lost.close();
    }
    QVERIFY(!QFileInfo::exists(dir_.path() + "/no"));
    AppendFile f(systemPath("existe.txt"));
    QVERIFY(f.isOpen());
    f.writeLine({"added"});
    f.close();
    QCOMPARE(contents(local("existe.txt")), QByteArray("kept\r\nadded\r\n"));
}

void TstTextFile::linesOfFields_data()
{
    QTest::addColumn<QList<QByteArray>>("fields");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("one field") << QList<QByteArray>{"abc"} << QByteArray("abc\r\n");
    QTest::newRow("three empty") << QList<QByteArray>{"", "", ""} << QByteArray(",,\r\n");
    QTest::newRow("empty in the middle") << QList<QByteArray>{"a", "", "c"} << QByteArray("a,,c\r\n");
    QTest::newRow("empty at the end") << QList<QByteArray>{"a", ""} << QByteArray("a,\r\n");
    QTest::newRow("comma and line break unchanged")
        << QList<QByteArray>{"x,y", "1\r\n2", " q\"'"} << QByteArray("x,y,1\r\n2, q\"'\r\n");
    // Explicit lengths keep the NUL: 3 bytes of field, 1 comma, 13 bytes of text and CR LF make
    // 19.
    QTest::newRow("bytes kept") << QList<QByteArray>{QByteArray("\xF1\0\xFF", 3), "No encontrado"}
                                << QByteArray("\xF1\0\xFF,No encontrado\r\n", 19);
}

void TstTextFile::linesOfFields()
{
    QFETCH(QList<QByteArray>, fields);
    QFETCH(QByteArray, expected);
    // The data tag with spaces removed names the file. For example, "one field" gives
    // "lineonefield.txt".
    const QString name = QStringLiteral("line%1.txt").arg(QTest::currentDataTag()).remove(' ');
    {
        AppendFile f(systemPath(name));
        f.writeLine(fields);
    }
    QCOMPARE(contents(local(name)), expected);
}

void TstTextFile::textReachesFileOnClose()
{
    AppendFile f(systemPath("buffer.txt"));
    for (int i = 0; i < 1000; ++i)
        f.writeLine({QByteArray::number(i), "x"});
    f.close();
    const QByteArray text = contents(local("buffer.txt"));
    // All 1000 lines reach the file by the close, the last one whole.
    QCOMPARE(text.count("\r\n"), 1000);
    QVERIFY(text.endsWith("999,x\r\n"));
}

// Two processes append to a file that does not exist yet, each through one
// file kept open (as the report) and through one opening per line (as the
// logs): nothing is overwritten and no line is broken.
void TstTextFile::concurrentWritersKeepWholeLines()
{
    const QString target = local("concurrent.txt");
    // A start time 500 ms ahead, shared by both children, so they begin writing together once both
    // are launched.
    const QByteArray start = QByteArray::number(QDateTime::currentMSecsSinceEpoch() + 500);
    QList<QProcess*> children;
    for (const char* tag : {"A", "B"}) {
        auto* child = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TESSOMAR_APPEND_FILE", systemPath("concurrent.txt"));
        env.insert("TESSOMAR_APPEND_TAG", tag);
        env.insert("TESSOMAR_APPEND_START", start);
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::MergedChannels);
        // The slot name as argument makes QtTest run only appendingChild in the child.
        child->start(QCoreApplication::applicationFilePath(), {"appendingChild"});
        children << child;
    }
    for (QProcess* child : children) {
        QVERIFY(child->waitForFinished(60000));
        QVERIFY2(child->exitCode() == 0, child->readAll().constData());
    }

    // A whole line is the tag, the writer's counter, the phase and exactly 100 x's. A line cut or
    // mixed with another fails the match.
    const QRegularExpression whole("^([AB]),(\\d+),(open|line),(x{100})$");
    QHash<QByteArray, int> next{{"A", 0}, {"B", 0}};
    const QList<QByteArray> lines = contents(target).split('\n');
    // Splitting on '\n' leaves an empty last element only when the file ends with a break.
    QCOMPARE(lines.last(), QByteArray());   // the file ends with a line break
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        QVERIFY2(line.endsWith('\r'), line.constData());
        const QRegularExpressionMatch m = whole.match(QString::fromLatin1(line.chopped(1)));
        QVERIFY2(m.hasMatch(), line.constData());
        const QByteArray tag = m.captured(1).toLatin1();
        // The counter runs on across both phases: 0 to 3999 in "open", then 4000 to 7999 in
        // "line".
        QCOMPARE(m.captured(2).toInt(), next[tag]++);   // each writer's lines in order, none lost
    }
    QCOMPARE(next["A"], 2 * kChildLines);
    QCOMPARE(next["B"], 2 * kChildLines);
}

// Started by concurrentWritersKeepWholeLines.
void TstTextFile::appendingChild()
{
    const QString file = qEnvironmentVariable("TESSOMAR_APPEND_FILE");
    if (file.isEmpty())
        QSKIP("runs in a process started by concurrentWritersKeepWholeLines");
    const QByteArray tag = qgetenv("TESSOMAR_APPEND_TAG");
    const qint64 start = qgetenv("TESSOMAR_APPEND_START").toLongLong();
    // Busy-waits until the shared start time.
    while (QDateTime::currentMSecsSinceEpoch() < start) {
    }
    const QByteArray payload(100, 'x');
    int n = 0;
    {
        // First phase: one AppendFile kept open for all lines.
        AppendFile kept(file);
        for (int i = 0; i < kChildLines; ++i)
            kept.writeLine({tag, QByteArray::number(n++), "open", payload});
    }
    // Second phase: a fresh AppendFile opened and closed for each line.
    for (int i = 0; i < kChildLines; ++i) {
        AppendFile once(file);
        once.writeLine({tag, QByteArray::number(n++), "line", payload});
    }
}

// A write that finds no room raises a failure naming the file, and the file
// keeps its last complete line; once there is room again the next line
// starts on a line of its own.
void TstTextFile::failedWriteTakesLineBack()
{
    const QString folder = local("lleno");
    QVERIFY(QDir().mkdir(folder));
    FullDisk disk(folder);
    // Reports which way FullDisk limits the space.
    qInfo("%s", disk.isTmpfs() ? "full tmpfs" : "file-size limit");
    const QString report = folder + "/comparacion21.txt";
    const QByteArray before = FullDisk::lineLeaving(20);
    put(report, before);
    disk.fill(report, 20);

    AppendFile f(folder + "\\comparacion21.txt");
    QVERIFY(f.isOpen());
    // FC01,12 plus CR LF is 9 bytes, leaving 11 of the 20.
    f.writeLine({"FC01", "12"});   // 9 bytes fit
    try {
        // This line is 28 bytes with its CR LF, more than the 11 left. Whatever part was written
        // is taken back.
        f.writeLine({"FC000102", "2 Dec 2026", "230000"});
        QFAIL("no failure");
    } catch (const EInOutError& e) {
        // The message names the file in its local form, with a slash, even though it was opened
        // with a backslash.
        QVERIFY2(e.Message().startsWith("Cannot write to file \"" + report + "\": "), qPrintable(e.Message()));
    }
    QCOMPARE(contents(report), before + "FC01,12\r\n");

    // A file that could not be opened stays passed over without a failure.
    AppendFile elsewhere(folder + "/no/such\\ERRORES.TXT");
    // Even on a full disk, a file that never opened raises nothing.
    elsewhere.writeLine({"lost"});

    disk.release();
    // With room again, the line goes after "FC01,12\r\n", so no fragment of the failed line stays
    // in front of it.
    f.writeLine({"FC000103", "3 Dec 2026", "845000"});
    f.close();
    QCOMPARE(contents(report), before + "FC01,12\r\nFC000103,3 Dec 2026,845000\r\n");
}

// Held lines go in one write; when it finds room for only some of them, the
// whole ones stay, the cut one goes, and the failure is raised.
void TstTextFile::heldLinesKeepWholeLines()
{
    const QString folder = local("lleno2");
    QVERIFY(QDir().mkdir(folder));
    FullDisk disk(folder);
    const QString report = folder + "/comparacion31.txt";
    const QByteArray before = FullDisk::lineLeaving(20);
    put(report, before);
    disk.fill(report, 20);

    AppendFile f(folder + "\\comparacion31.txt");
    // 9 + 9 bytes fit in the 20 free. The third held line is 21 bytes and does not.
    f.hold("FC01,12\r\n");
    f.hold("FC02,34\r\n");
    f.hold("FC000103,3 Dec 2026\r\n");
    QCOMPARE(contents(report), before);   // held, not written yet
    // The flush writes what fits, takes back the cut third line and then raises.
    QVERIFY_THROWS_EXCEPTION(EInOutError, f.flush());
    QCOMPARE(contents(report), before + "FC01,12\r\nFC02,34\r\n");

    disk.release();
    f.hold("FC000104,4 Dec 2026\r\n");
    f.flush();
    // Nothing is held, so nothing is written and no failure is raised.
    f.flush();   // nothing held: nothing written
    f.hold("FC000105,5 Dec 2026\r\n");
    f.close();   // writes what is held
    QCOMPARE(contents(report), before + "FC01,12\r\nFC02,34\r\nFC000104,4 Dec 2026\r\nFC000105,5 Dec 2026\r\n");
}

// A process under a file-size limit, with the signal at its default action
// as a program starts: the write past the limit fails as on a full disk
// (EFBIG) instead of ending the process, and the file keeps whole lines.
void TstTextFile::sizeLimitIsAFailedWrite()
{
    constexpr rlim_t kLimit = 100352;
    const QString report = local("limite.txt");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TESSOMAR_LIMITED_FILE", systemPath("limite.txt"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Runs in the child before the program starts. It puts SIGXFSZ back to its default, which
    // would end the process, and sets both the soft and the hard file-size limit.
    child.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{kLimit, kLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    child.start(QCoreApplication::applicationFilePath(), {"limitedChild"});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    // A normal exit with code 0 shows the signal did not end the child.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("Cannot write to file \"" + report.toLocal8Bit() + "\": File too large"),
             output.constData());
    const QByteArray written = contents(report);
    // Each line here is under 40 bytes. The file is therefore at most the limit and less than one
    // line short of it, with only the cut line missing.
    QVERIFY(written.size() > kLimit - 40 && written.size() <= qsizetype(kLimit));
    QVERIFY(written.endsWith("\r\n"));
    const QList<QByteArray> lines = written.split('\n');
    // Every line up to the final break matches the expected layout in full, carriage return
    // included.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        QVERIFY2(QRegularExpression("^BK\\d{6},15 Dec 2026,\\d+\\.00\r$").match(QString::fromLatin1(lines[i])).hasMatch(),
                 lines[i].constData());
}

// Started by sizeLimitIsAFailedWrite.
void TstTextFile::limitedChild()
{
    const QString file = qEnvironmentVariable("TESSOMAR_LIMITED_FILE");
    if (file.isEmpty())
        QSKIP("runs in a process started by sizeLimitIsAFailedWrite");
    AppendFile report(file);
    try {
        // Far more lines than fit under the limit, so the loop can only end by the failure.
        for (int i = 0; i < 100000; ++i)
            report.writeLine({"BK" + QByteArray::number(i).rightJustified(6, '0'), "15 Dec 2026",
                              QByteArray::number(i) + ".00"});
        QFAIL("no failure");
    } catch (const EInOutError& e) {
        // Printed to the merged output that the parent reads and searches for the file-size
        // message.
        qInfo("%s", qPrintable(e.Message()));
    }
}

void TstTextFile::logLineStartsWithDateAndTime()
{
    SystemFormats& formats = SystemFormats::instance();
    // Sets the singleton's formats first, so that the parsing below uses the same formats as
    // logLineFields.
    formats.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    formats.longTimeFormat = QStringLiteral("HH:mm:ss");
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // Three empty fields come back as five, with date and time put in front.
    const QList<QByteArray> fields = logLineFields({"", "", ""});
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    QCOMPARE(fields.size(), 5);
    const QDateTime stamp(formats.parseDate(fields.at(0)), formats.parseTime(fields.at(1)));
    // The stamp has whole seconds, so the window allows one second on each side.
    QVERIFY(stamp >= before && stamp <= after);
    {
        AppendFile f(systemPath("ENVIO.TXT"));
        f.writeLine(fields);
    }
    const QByteArray line = contents(local("ENVIO.TXT"));
    QVERIFY2(QRegularExpression("^\\d\\d/\\d\\d/\\d{4},\\d\\d:\\d\\d:\\d\\d,,,\r\n$")
                 .match(QString::fromLatin1(line)).hasMatch(), line.constData());
}

// The rows show the rule: fewer than 3 bytes give an empty text. Otherwise the last two bytes are
// dropped whatever they are, and the rest is cut at its first NUL. For example, "abcdefg\0\r\n"
// loses CR LF and then stops at the NUL, giving "abcdefg".
void TstTextFile::connectionSettings_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("0 bytes") << QByteArray() << QByteArray();
    QTest::newRow("1 byte") << QByteArray("a") << QByteArray();
    QTest::newRow("2 bytes") << QByteArray("\r\n") << QByteArray();
    QTest::newRow("line with CR LF") << QByteArray("abc\r\n") << QByteArray("abc");
    QTest::newRow("no line break") << QByteArray("abc") << QByteArray("a");
    QTest::newRow("NUL at third of ten") << QByteArray("ab\0defghij", 10) << QByteArray("ab");
    QTest::newRow("NUL near the end") << QByteArray("abcdefg\0\r\n", 10) << QByteArray("abcdefg");
    QTest::newRow("two lines") << QByteArray("srv:/d\r\nx\r\n") << QByteArray("srv:/d\r\nx");
}

void TstTextFile::connectionSettings()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);
    put(local("conectenvio.cfg"), content);
    const std::optional<QByteArray> text = readConnectionSettings(local("conectenvio.cfg"));
    QVERIFY(text.has_value());
    QCOMPARE(*text, expected);
}

// A missing file and a folder both give no value. An empty file, by contrast, gives an empty
// value, as the "0 bytes" row shows.
void TstTextFile::connectionSettingsNotOpened()
{
    QVERIFY(!readConnectionSettings(local("missing.cfg")).has_value());
    QVERIFY(QDir(dir_.path()).mkdir("folder.cfg"));
    QVERIFY(!readConnectionSettings(local("folder.cfg")).has_value());
}

QTEST_GUILESS_MAIN(TstTextFile)
#include "tst_textfile.moc"
