// The run against an oracle: seeded random origin and destination companies,
// of the test schema and of schemas with other column types, and for every
// type code the run's report compared byte for byte with the report that the
// single-document statements give when they are sent as text, one audit row
// after another; where one of those statements fails, the run ends with its
// message after the same lines. Also the run's state after a failure past
// the first batch, and audit rows without a document id.
#include "appfolder.h"
#include "firebirdserver.h"
#include "runworld.h"
#include "testmain.h"
#include "testwindow.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace {

const QDate first(2026, 12, 1), last(2026, 12, 31);

// Column types of the company databases. Each row applies to the origin and
// the destination unless it gives the destination its own.
struct Variant {
    const char* name;
    CompanyColumns origin;
    std::optional<CompanyColumns> destination;
    bool failing = false;   // an audit row of each type whose number the destination cannot take
};

const char* const iso = "VARCHAR(4) CHARACTER SET ISO8859_1 COLLATE ES_ES_CI_AI";

const Variant variants[] = {
    {"company.sql", {}, {}},
    {"integer numbers, smallint voucher types",
     {.number = "INTEGER", .voucherType = "SMALLINT", .voucherNumber = "INTEGER"}, {}},
    {"bigint keys, integer prefixes",
     {.number = "BIGINT", .prefix = "SMALLINT", .voucherType = "INTEGER", .voucherPrefix = "BIGINT",
      .voucherNumber = "BIGINT", .value = "BIGINT"}, {}},
    {"smallint numbers, ids and values",
     {.number = "SMALLINT", .id = "SMALLINT", .value = "SMALLINT"}, {}},
    {"char keys, bigint ids",
     {.number = "CHAR(10)", .prefix = "CHAR(4)", .voucherType = "CHAR(3)", .voucherPrefix = "CHAR(4)",
      .voucherNumber = "CHAR(10)", .id = "BIGINT", .value = "INTEGER"}, {}},
    {"ISO8859_1 ES_ES_CI_AI",
     {.number = "VARCHAR(10) CHARACTER SET ISO8859_1 COLLATE ES_ES_CI_AI", .prefix = iso,
      .voucherType = "VARCHAR(3) CHARACTER SET ISO8859_1 COLLATE ES_ES_CI_AI", .voucherPrefix = iso,
      .value = "NUMERIC(9,2)"}, {}},
    {"ISO8859_1 PT_BR",
     {.prefix = "CHAR(4) CHARACTER SET ISO8859_1 COLLATE PT_BR",
      .voucherType = "VARCHAR(3) CHARACTER SET ISO8859_1 COLLATE PT_BR",
      .voucherPrefix = "VARCHAR(4) CHARACTER SET ISO8859_1 COLLATE PT_BR", .value = "DOUBLE PRECISION"}, {}},
    {"WIN1252",
     {.number = "CHAR(10) CHARACTER SET WIN1252", .prefix = "VARCHAR(4) CHARACTER SET WIN1252",
      .voucherType = "VARCHAR(3) CHARACTER SET WIN1252", .voucherPrefix = "VARCHAR(4) CHARACTER SET WIN1252",
      .value = "NUMERIC(18,4)"}, {}},
    {"UTF8 UNICODE_CI_AI",
     {.number = "VARCHAR(10) CHARACTER SET UTF8 COLLATE UNICODE_CI_AI",
      .prefix = "VARCHAR(4) CHARACTER SET UTF8 COLLATE UNICODE_CI_AI",
      .voucherType = "VARCHAR(3) CHARACTER SET UTF8 COLLATE UNICODE_CI_AI",
      .voucherPrefix = "VARCHAR(4) CHARACTER SET UTF8 COLLATE UNICODE_CI_AI",
      .voucherNumber = "CHAR(10) CHARACTER SET UTF8", .value = "FLOAT"}, {}},
    {"UTF8, smallint ids",
     {.prefix = "VARCHAR(4) CHARACTER SET UTF8", .voucherPrefix = "CHAR(4) CHARACTER SET UTF8", .id = "SMALLINT",
      .value = "NUMERIC(18,4)"}, {}},
    {"text origin, integer and case-insensitive destination",
     {.prefix = iso, .id = "SMALLINT", .value = "NUMERIC(18,4)"},
     CompanyColumns{.number = "INTEGER", .prefix = "CHAR(4) CHARACTER SET UTF8 COLLATE UNICODE_CI_AI",
                    .voucherType = "CHAR(3) CHARACTER SET WIN1252", .voucherPrefix = iso,
                    .voucherNumber = "BIGINT", .id = "BIGINT", .value = "DOUBLE PRECISION"}},
    {"numbers that the destination cannot take", {},
     CompanyColumns{.number = "INTEGER", .voucherNumber = "INTEGER"}, true},
};

// The first line where the run's report and the oracle's differ.
QString firstDifference(const QByteArray& got, const QByteArray& expected)
{
    const QList<QByteArray> a = got.split('\n'), b = expected.split('\n');
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (a.value(i) != b.value(i))
            return QStringLiteral("line %1: run '%2', oracle '%3'")
                .arg(i + 1)
                .arg(QString::fromLatin1(a.value(i).trimmed()), QString::fromLatin1(b.value(i).trimmed()));
    }
    return {};
}

} // namespace

class RunDiffTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FirebirdServer> server;
    std::unique_ptr<QTemporaryDir> folderDir;
    std::unique_ptr<TestAppFolder> folder;
    QString root, general, originDb, destDb;
    QList<Dialogs::Shown> shown;
    QObject owner;

    std::unique_ptr<Tfprincipalkvarel> window(const QByteArray& company)
    {
        return loggedInWindow(*server, root, *server, root, company, QDateTime(first, QTime(12, 0)),
                              QDateTime(last, QTime(0, 0)));
    }

    QByteArray run(Tfprincipalkvarel& w, int type)
    {
        const QString file = "comparacion" + QString::number(type) + ".txt";
        folder->removeFile(file);
        w.NroOp->setText(QString::number(type));
        guarded(&w, [&] { w.SpeedButton1Click(&w); });
        return folder->readFile(file);
    }

    QString company(const QString& code, const QString& name)
    {
        server->execute(general, "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('" + code + "', '" + name + "');");
        return server->createCompany(root, code);
    }

private slots:
    void initTestCase()
    {
        // A fixture that cannot be built fails the test program's tests, not the program.
        try {
        useTestFormats(shown);
        server = std::make_unique<FirebirdServer>();
        folderDir = std::make_unique<QTemporaryDir>();
        folder = std::make_unique<TestAppFolder>(folderDir->path() + "/app");
        root = server->dataRoot();
        general = server->createGeneral(root);
        originDb = company("001", "Origen");
        destDb = server->createCompany(root, "900");
        // Lookup indexes on some destination tables: index and natural
        // reads must pick the same record.
        server->execute(destDb, "CREATE INDEX IX_FACO_NUM ON FACTURAS_COMPRA (PREF_PRE, FACO_NUMERO);"
                                "CREATE INDEX IX_ENTR_NUM ON ENTRADAS (PREF_PRE, ENTR_NUMERO);"
                                "CREATE INDEX IX_ENDE_ENTR ON ENTRADAS_DETALLE (ENTR_ID);"
                                "CREATE INDEX IX_ENCO_NUM ON COMPROBANTE_ENCABEZADO (TICO_COD, PRCO_PREF, ENCO_NUMERO);");
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void cleanupTestCase() { server.reset(); }

    void init() { shown.clear(); }

    static quint32 seed()
    {
        return qEnvironmentVariableIsSet("TESSOMAR_DIFF_SEED")
            ? quint32(qEnvironmentVariableIntValue("TESSOMAR_DIFF_SEED")) : 20261214u;
    }

    // Runs each type and compares it with the oracle: the report bytes, and
    // where a statement of the oracle failed, the one message box and the
    // ERRORES.TXT line with its message. Also checks the world: statements
    // fail only where it is `failing`, and it gives lines.
    QStringList againstTheOracle(Tfprincipalkvarel& w, const QString& originPath, const QString& destinationPath,
                                 bool failing)
    {
        SqlConnection origin(&owner, "origen"), destination(&owner, "destino");
        connectAsSysdba(origin, server->remoteName(originPath), server->password());
        connectAsSysdba(destination, server->remoteName(destinationPath), server->password());
        Oracle oracle(origin, destination);
        QStringList problems;
        for (int type : {1, 11, 13, 21, 31, 41, 42, 51, 52, 61, 62, 12}) {
            const OracleReport expected = oracle.report(type, first, last);
            const bool failed = !expected.error.isEmpty();
            if (failed != (failing && type != 12) || (!failed && type != 12 && expected.lines.count('\n') < 10)) {
                problems << QStringLiteral("type %1: the world is not as meant: %2 lines, oracle error '%3'")
                                .arg(type).arg(expected.lines.count('\n')).arg(expected.error);
                continue;
            }
            shown.clear();
            folder->removeFile("ERRORES.TXT");
            const QByteArray got = run(w, type);
            if (got != expected.lines)
                problems << QStringLiteral("type %1, %2").arg(type).arg(firstDifference(got, expected.lines));
            const QStringList boxes = [&] {
                QStringList t;
                for (const Dialogs::Shown& s : shown) t << s.text;
                return t;
            }();
            const QStringList expectedBoxes =
                failed ? QStringList{"Se presento el siguiente error: " + expected.error} : QStringList{};
            if (boxes != expectedBoxes)
                problems << QStringLiteral("type %1: boxes %2, oracle %3")
                                .arg(type).arg(boxes.join(" | "), expectedBoxes.join(" | "));
            const QByteArray log = folder->readFile("ERRORES.TXT");
            if (failed ? !log.endsWith("," + expected.error.toLatin1() + "\r\n") || log.count("\r\n") != 1
                       : !log.isEmpty())
                problems << QStringLiteral("type %1: ERRORES.TXT '%2'").arg(type).arg(QString::fromLatin1(log));
        }
        return problems;
    }

    void everyTypeAgainstTheOracle()
    {
        try {
        qInfo("seed %u", seed());
        Generator g(seed());
        // More audit rows than one batch for type 21.
        for (const DocumentKind& k : documentKinds)
            g.document(k, k.type == 21 ? 300 : 60, k.type == 21 ? 1300 : 100);
        g.vouchers(150, 300);
        for (int i = 0; i < 5; ++i) g.audit(12, QByteArray::number(i), QByteArray("X"));
        server->execute(originDb, g.origin);
        server->execute(destDb, g.destination);
        auto w = window("001");
        const QStringList problems = againstTheOracle(*w, originDb, destDb, false);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }

    void schemaVariants_data()
    {
        QTest::addColumn<int>("variant");
        for (int i = 0; i < int(std::size(variants)); ++i) QTest::newRow(variants[i].name) << i;
    }

    // The same over companies whose key, id and value columns are typed
    // otherwise: numbers, character sets, collations, narrower ids.
    void schemaVariants()
    {
        QFETCH(int, variant);
        try {
        const Variant& v = variants[variant];
        const QByteArray code = QByteArray::number(variant + 100);   // three characters
        const QString originCode = QString::fromLatin1(code), destinationCode = "W" + originCode.mid(1);
        auto schemaFile = [&](const QString& name, const CompanyColumns& columns) {
            const QString path = folderDir->path() + "/" + name + ".sql";
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(companySchema(columns).toLatin1()) < 0) qFatal("cannot write %s", qPrintable(path));
            return path;
        };
        const CompanyColumns destinationColumns = v.destination.value_or(v.origin);
        server->execute(general, "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('" + originCode + "', 'Variante');");
        const QString o = server->createDatabase(root + "/datos/" + originCode + "/norvale.fdb",
                                                 schemaFile(originCode, v.origin));
        const QString d = server->createDatabase(root + "/datos/" + destinationCode + "/norvale.fdb",
                                                 schemaFile(destinationCode, destinationColumns));
        Generator g(seed() + quint32(variant), v.origin, destinationColumns, v.failing);
        for (const DocumentKind& k : documentKinds) g.document(k, 40, 100);
        g.vouchers(60, 120);
        server->execute(o, g.origin);
        server->execute(d, g.destination);
        auto w = window(code);
        w->CiaDes->setText(destinationCode);
        const QStringList problems = againstTheOracle(*w, o, d, v.failing);
        for (const QString& p : problems) qInfo("%s", qPrintable(p));
        QVERIFY2(problems.isEmpty(), qPrintable(QString::number(problems.size()) + " differences, listed above"));
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }

    // A failure past the first batch: the lines of every row before the
    // failing one are in the file, the row line and the bar show that row.
    void failureAfterTheFirstBatch()
    {
        try {
        const QString db = company("002", "Fallida");
        QString sql = "ALTER TABLE NOTAS_CREDITO_CLIENTES DROP NCCL_MONTO;"
                      "ALTER TABLE NOTAS_CREDITO_CLIENTES ADD NCCL_MONTO COMPUTED BY (100 / (NCCL_ID - 1100));";
        for (int i = 1; i <= 1120; ++i)
            sql += QStringLiteral("INSERT INTO NOTAS_CREDITO_CLIENTES (NCCL_ID, PREF_PRE, NCCL_NUMERO) VALUES (%1, 'NC', '%2');"
                                  "INSERT INTO AUDITORIA (AUDI_ID, AUDI_FECHA, AUDI_HORA, TIDO_COD, AUDI_IDDOC, AUDI_OPER, "
                                  "AUDI_COD) VALUES (%1, '2026-12-%3', '10:00:00', 42, %1, 'U', 'NC%2');")
                       .arg(i).arg(i, 6, 10, QLatin1Char('0')).arg(i < 1100 ? 7 : 9);
        server->execute(db, sql);
        auto w = window("002");
        folder->removeFile("ERRORES.TXT");
        const QList<QByteArray> lines = run(*w, 42).split('\n');
        QCOMPARE(lines.size(), 1100);   // 1099 whole lines and nothing after the last line end
        QCOMPARE(lines[1098], QByteArray("NC001099,07/12/2026,-100,No encontrado\r"));
        QVERIFY(lines[1099].isEmpty());
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].text.contains("divide by zero"), qPrintable(shown[0].text));
        QCOMPARE(w->Edit1->text(), QString("42,U,09/12/2026"));
        QCOMPARE(w->ProgressBar1->Position(), 1100);
        QCOMPARE(w->ProgressBar1->Max(), 1120);
        QVERIFY(w->Panel3->isVisibleTo(w.get()) && w->Edit1->isVisibleTo(w.get()));
        QVERIFY(w->DbCia->Connected() && w->DBEnvio->Connected());
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }

    // The row line and the bar follow every row but are painted at most
    // once a frame, and at the end with the last row.
    void displayPacedToTheScreen()
    {
        try {
        const QString db = company("004", "Muchas");
        server->execute(db, "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN\n"
                            "  WHILE (i <= 5000) DO BEGIN\n"
                            "    INSERT INTO AUDITORIA (AUDI_ID, AUDI_FECHA, AUDI_HORA, TIDO_COD, AUDI_IDDOC, AUDI_OPER, AUDI_COD)\n"
                            "      VALUES (:i, '2026-12-03', '10:00', 61, :i, 'I', 'RC' || LPAD(:i, 6, '0'));\n"
                            "    i = i + 1;\n"
                            "  END\nEND^\nSET TERM ; ^\n");
        auto w = window("004");
        w->primeravez = false;   // no access dialog
        w->show();               // only a visible window paints
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint) ++paints;
                return false;
            }
        } counter;
        w->ProgressBar1->installEventFilter(&counter);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(run(*w, 61), QByteArray());
        const qint64 ms = timer.elapsed();
        QVERIFY2(counter.paints >= 2 && counter.paints <= ms / 16 + 4,
                 qPrintable(QStringLiteral("%1 paints in %2 ms").arg(counter.paints).arg(ms)));
        QCOMPARE(w->ProgressBar1->Position(), 5000);
        QCOMPARE(w->Edit1->text(), QString("61,I,03/12/2026"));
        QVERIFY(shown.isEmpty());
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }

    // An audit row without a document id gets no line, the others theirs.
    void rowsWithoutDocumentId()
    {
        try {
        const QString db = company("003", "Sin id");
        server->execute(db, "INSERT INTO ENTRADAS (ENTR_ID, PREF_PRE, ENTR_NUMERO) VALUES (1, 'EN', '000001');"
                            "INSERT INTO FACTURAS_COMPRA (FACO_ID, PREF_PRE, FACO_NUMERO, FACO_TOTAL) VALUES (1, 'FC', '000001', 5);"
                            "INSERT INTO COMPROBANTE_ENCABEZADO (ENCO_CONSEC, TICO_COD, PRCO_PREF, ENCO_NUMERO) VALUES (1, 'ZZ', 'P', '1');");
        QString audit;
        int id = 1;
        for (int type : {1, 11, 21}) {
            for (const char* iddoc : {"NULL", "1", "NULL"})
                audit += QStringLiteral("INSERT INTO AUDITORIA (AUDI_ID, AUDI_FECHA, TIDO_COD, AUDI_IDDOC, AUDI_OPER, "
                                        "AUDI_COD) VALUES (%1, '2026-12-02', %2, %3, 'I', 'XX000001');")
                             .arg(id++).arg(type).arg(iddoc);
        }
        server->execute(db, audit);
        auto w = window("003");
        QCOMPARE(run(*w, 1), QByteArray("XX000001,02/12/2026,1,ZZ,No encontrado,No encontrado\r\n"));
        QCOMPARE(run(*w, 11), QByteArray("XX000001,02/12/2026,,\r\n"));
        QCOMPARE(run(*w, 21), QByteArray("XX000001,02/12/2026,5,No encontrado\r\n"));
        QVERIFY(shown.isEmpty());
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }
};

TESSOMAR_TEST_MAIN(RunDiffTest)
#include "tst_rundiff.moc"
