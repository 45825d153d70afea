// The run on small companies whose columns are typed otherwise than in the
// test schema: each case gives the report lines and the message that the
// single-document statements give there. Also the row line after a run
// without audit rows.
#include "appfolder.h"
#include "firebirdserver.h"
#include "runworld.h"
#include "testmain.h"
#include "testwindow.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace {

// Builds one AUDITORIA insert dated 02/12/2026 at 10:00 with operation 'U'. `iddoc` is spliced in
// unquoted, so "NULL" or a number both work, while `code` is quoted. For example, audit(1, 21,
// "1", "FC000001") adds a type 21 row for document id 1, which the run reports as a line starting
// "FC000001,02/12/2026".
QString audit(int id, int type, const char* iddoc, const char* code)
{
    return QStringLiteral("INSERT INTO AUDITORIA (AUDI_ID, AUDI_FECHA, AUDI_HORA, TIDO_COD, AUDI_IDDOC, AUDI_OPER, "
                          "AUDI_COD) VALUES (%1, '2026-12-02', '10:00', %2, %3, 'U', '%4');")
        .arg(id).arg(type).arg(iddoc, code);
}

// The collation ignores case and accents, so 'fc01' in the origin and 'FC01' in the destination
// compare equal and the destination record is found.
const char* const ciPrefix = "VARCHAR(4) CHARACTER SET ISO8859_1 COLLATE ES_ES_CI_AI";

// One data row of schemaCases: the companies to build, the type to run, and what that run must
// produce.
struct Case {
    const char* name;
    CompanyColumns columns;   // of both companies
    QString origin;           // statements after the schema
    QString destination;
    int type;
    // Expected report lines without their line ends, as folder->lines returns them; empty when the
    // run writes nothing.
    QList<QByteArray> lines;
    QStringList message;      // parts of the one message shown and logged; one part: the whole message
};

// Worked example, first case: the origin voucher 401 has debits 100 + 0 = 100 and credits 40 + 60
// = 100, and the destination voucher has 100 and 90, giving "100,100,100,90". In the goods receipt
// case the destination total is 10.5 + 20 = 30.5. In the SMALLINT case, the audit row with id
// 40000 has no expected line and no message.
const QList<Case> cases = {
    {"numeric voucher type and number", {.voucherType = "SMALLINT", .voucherNumber = "INTEGER"},
     "INSERT INTO COMPROBANTE_ENCABEZADO (ENCO_CONSEC, TICO_COD, PRCO_PREF, ENCO_NUMERO) VALUES (401, 5, 'CP', 1);"
     "INSERT INTO COMPROBANTE_DETALLE (ENCO_CONSEC, CODE_DEBITO, CODE_CREDITO) VALUES (401, 100, 40);"
     "INSERT INTO COMPROBANTE_DETALLE (ENCO_CONSEC, CODE_DEBITO, CODE_CREDITO) VALUES (401, 0, 60);"
         + audit(1, 1, "401", "CP0001"),
     "INSERT INTO COMPROBANTE_ENCABEZADO (ENCO_CONSEC, TICO_COD, PRCO_PREF, ENCO_NUMERO) VALUES (7, 5, 'CP', 1);"
     "INSERT INTO COMPROBANTE_DETALLE (ENCO_CONSEC, CODE_DEBITO, CODE_CREDITO) VALUES (7, 100, 90);",
     1, {"CP0001,02/12/2026,100,100,100,90"}, {}},
    {"integer sales invoice number", {.number = "INTEGER"},
     "INSERT INTO FACTURAS (FACT_ID, PREF_PRE, FACT_NUMERO, FACT_TOTAL) VALUES (1, 'FV', 1, 1000);"
         + audit(1, 31, "1", "FV00000001"),
     "INSERT INTO FACTURAS (FACT_ID, PREF_PRE, FACT_NUMERO, FACT_TOTAL) VALUES (9, 'FV', 1, 1000);",
     31, {"FV00000001,02/12/2026,1000,1000"}, {}},
    {"case-insensitive prefix, purchase invoice", {.prefix = ciPrefix},
     "INSERT INTO FACTURAS_COMPRA (FACO_ID, PREF_PRE, FACO_NUMERO, FACO_TOTAL) VALUES (124, 'fc01', '000124', 200);"
         + audit(1, 21, "124", "fc01000124"),
     "INSERT INTO FACTURAS_COMPRA (FACO_ID, PREF_PRE, FACO_NUMERO, FACO_TOTAL) VALUES (5, 'FC01', '000124', 200);",
     21, {"fc01000124,02/12/2026,200,200"}, {}},
    {"case-insensitive prefix, goods receipt", {.prefix = ciPrefix},
     "INSERT INTO ENTRADAS (ENTR_ID, PREF_PRE, ENTR_NUMERO) VALUES (1, 'en01', '000001');"
     "INSERT INTO ENTRADAS_DETALLE (ENTR_ID, ENDE_TOTAL) VALUES (1, 10.5);"
         + audit(1, 11, "1", "en01000001"),
     "INSERT INTO ENTRADAS (ENTR_ID, PREF_PRE, ENTR_NUMERO) VALUES (3, 'EN01', '000001');"
     "INSERT INTO ENTRADAS_DETALLE (ENTR_ID, ENDE_TOTAL) VALUES (3, 10.5);"
     "INSERT INTO ENTRADAS_DETALLE (ENTR_ID, ENDE_TOTAL) VALUES (3, 20);",
     11, {"en01000001,02/12/2026,10.5,30.5"}, {}},
    {"prefix longer than its UTF8 column", {.prefix = "VARCHAR(4) CHARACTER SET UTF8"},
     "INSERT INTO NOTAS_DEBITO_CLIENTES (NDCL_ID, PREF_PRE, NDCL_NUMERO, NDCL_MONTO) VALUES (1, 'ABCD', '000001', 5);"
     "INSERT INTO NOTAS_DEBITO_CLIENTES (NDCL_ID, PREF_PRE, NDCL_NUMERO, NDCL_MONTO) VALUES (2, 'AB', '000002', 7);"
     "INSERT INTO NOTAS_DEBITO_CLIENTES (NDCL_ID, PREF_PRE, NDCL_NUMERO, NDCL_MONTO) VALUES (3, 'AB', '000003', 8);"
         + audit(1, 41, "1", "ABCDE000001") + audit(2, 41, "2", "AB000002") + audit(3, 41, "3", "AB000003"),
     "INSERT INTO NOTAS_DEBITO_CLIENTES (NDCL_ID, PREF_PRE, NDCL_NUMERO, NDCL_MONTO) VALUES (1, 'AB', '000002', 7);"
     "INSERT INTO NOTAS_DEBITO_CLIENTES (NDCL_ID, PREF_PRE, NDCL_NUMERO, NDCL_MONTO) VALUES (2, 'AB', '000003', 9);",
     41, {"ABCDE000001,02/12/2026,5,No encontrado", "AB000002,02/12/2026,7,7", "AB000003,02/12/2026,8,9"}, {}},
    {"audit id beyond a SMALLINT id column", {.id = "SMALLINT"},
     "INSERT INTO FACTURAS_COMPRA (FACO_ID, PREF_PRE, FACO_NUMERO, FACO_TOTAL) VALUES (1, 'FC', '000001', 5);"
         + audit(1, 21, "1", "FC000001") + audit(2, 21, "40000", "FC000001"),
     "INSERT INTO FACTURAS_COMPRA (FACO_ID, PREF_PRE, FACO_NUMERO, FACO_TOTAL) VALUES (1, 'FC', '000001', 5);",
     21, {"FC000001,02/12/2026,5,5"}, {}},
    {"voucher header of three columns", {},
     "ALTER TABLE COMPROBANTE_ENCABEZADO DROP ENCO_NUMERO, DROP ENCO_FECHA, DROP ENCO_DESCRIPCION;"
     "INSERT INTO COMPROBANTE_ENCABEZADO (ENCO_CONSEC, TICO_COD, PRCO_PREF) VALUES (1, 'CE', 'P1');"
         + audit(1, 1, "1", "CE1"),
     "", 1, {}, {"List index out of bounds (3)"}},
    {"destination without the table", {},
     "INSERT INTO NOTAS_CREDITO_PROVEEDOR (NCPR_ID, PREF_PRE, NCPR_NUMERO, NCPR_MONTO) VALUES (1, 'NC', '000001', 5);"
         + audit(1, 52, "1", "NC000001"),
     "DROP TABLE NOTAS_CREDITO_PROVEEDOR;", 52, {}, {"Table unknown", "At line 1, column 24"}},
};

} // namespace

// Each case builds its own origin and destination databases on one shared server, then compares
// one run's report, message boxes and ERRORES.TXT with the case's expectations.
class SchemaCasesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FirebirdServer> server;
    // Holds the schema files and the application folder for the whole test case.
    std::unique_ptr<QTemporaryDir> folderDir;
    std::unique_ptr<TestAppFolder> folder;
    // `general` is the database where COMPANIA rows are inserted; only origin codes are registered
    // there, not the "D" destinations.
    QString root, general;
    // Dialogs captured through useTestFormats; init clears them before each test so counts belong
    // to one test.
    QList<Dialogs::Shown> shown;

    // Origin company `code` and destination "D" + code: both from company.sql
    // with `columns`, then their statements. A window logged in to them.
    std::unique_ptr<Tfprincipalkvarel> companies(const QString& code, const CompanyColumns& columns,
                                                 const QString& origin, const QString& destination)
    {
        // Both companies are created from this one file, so the origin and the destination always
        // share the same column types.
        const QString schema = folderDir->path() + "/" + code + ".sql";
        QFile f(schema);
        if (!f.open(QIODevice::WriteOnly) || f.write(companySchema(columns).toLatin1()) < 0) qFatal("cannot write schema");
        // Closing flushes the written bytes before createDatabase reads the file.
        f.close();
        server->execute(general, "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('" + code + "', 'Caso');");
        const QString o = server->createDatabase(root + "/datos/" + code + "/norvale.fdb", schema);
        const QString d = server->createDatabase(root + "/datos/D" + code + "/norvale.fdb", schema);
        // Empty statement strings are skipped; the "voucher header of three columns" case has no
        // destination statements.
        if (!origin.isEmpty()) server->execute(o, origin);
        if (!destination.isEmpty()) server->execute(d, destination);
        auto w = loggedInWindow(*server, root, *server, root, code.toLatin1());
        // The destination is chosen through the CiaDes box, so the run targets "D" + code.
        w->CiaDes->setText("D" + code);
        return w;
    }

    // Removing the report first keeps lines of an earlier run of the same type out of the result.
    QList<QByteArray> run(Tfprincipalkvarel& w, int type)
    {
        const QString file = "comparacion" + QString::number(type) + ".txt";
        folder->removeFile(file);
        w.NroOp->setText(QString::number(type));
        guarded(&w, [&] { w.SpeedButton1Click(&w); });
        return folder->lines(file);
    }

private slots:
    // One server and one general database serve every case; each case gets its own company code,
    // so databases never collide.
    void initTestCase()
    {
        useTestFormats(shown);
        server = std::make_unique<FirebirdServer>();
        folderDir = std::make_unique<QTemporaryDir>();
        folder = std::make_unique<TestAppFolder>(folderDir->path() + "/app");
        root = server->dataRoot();
        general = server->createGeneral(root);
    }

    void cleanupTestCase() { server.reset(); }

    void init() { shown.clear(); }

    // Rows are named after the cases, and each row passes its index into `cases`.
    void schemaCases_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < cases.size(); ++i) QTest::newRow(cases[i].name) << i;
    }

    void schemaCases()
    {
        QFETCH(int, index);
        const Case& c = cases[index];
        // Codes are C0, C1, … with destinations DC0, DC1, …, one pair per row.
        auto w = companies(QStringLiteral("C%1").arg(index), c.columns, c.origin, c.destination);
        // Cleared so that the single logged line counted below comes from this run.
        folder->removeFile("ERRORES.TXT");
        QCOMPARE(run(*w, c.type), c.lines);
        const QList<QByteArray> log = folder->lines("ERRORES.TXT");
        // A case without a message must show no box and log nothing.
        if (c.message.isEmpty()) {
            QCOMPARE(shown.size(), 0);
            QCOMPARE(log.size(), 0);
            return;
        }
        QCOMPARE(shown.size(), 1);
        QCOMPARE(log.size(), 1);
        const QString prefix = "Se presento el siguiente error: ";
        // A single part is the whole message: the box must equal the prefix plus it, and the log
        // line must end with a comma and it.
        if (c.message.size() == 1) {
            QCOMPARE(shown[0].text, prefix + c.message[0]);
            QVERIFY2(log[0].endsWith("," + c.message[0].toLatin1()), log[0].constData());
        }
        // With several parts, each must appear in both the box and the log line, in any order,
        // since the full text also holds other details.
        QVERIFY2(shown[0].text.startsWith(prefix), qPrintable(shown[0].text));
        for (const QString& part : c.message) {
            QVERIFY2(shown[0].text.contains(part), qPrintable(shown[0].text));
            QVERIFY2(log[0].contains(part.toLatin1()), log[0].constData());
        }
    }

    // A run without audit rows leaves the row line as the last run left it.
    void runWithoutRowsKeepsTheRowLine()
    {
        // The destination DK1 gets no statements, so the one type 21 row is reported as "No
        // encontrado".
        auto w = companies("K1", {},
                           "INSERT INTO FACTURAS_COMPRA (FACO_ID, PREF_PRE, FACO_NUMERO, FACO_TOTAL) VALUES (1, 'FC', '000001', 5);"
                               + audit(1, 21, "1", "FC000001"),
                           "");
        QCOMPARE(run(*w, 21), (QList<QByteArray>{"FC000001,02/12/2026,5,No encontrado"}));
        // The row line shows type, operation and date of the last audit row processed.
        QCOMPARE(w->Edit1->text(), QString("21,U,02/12/2026"));
        // Type 62 has no audit rows here, so the report is empty and the row line keeps the
        // previous run's text.
        QCOMPARE(run(*w, 62), QList<QByteArray>());
        QCOMPARE(w->Edit1->text(), QString("21,U,02/12/2026"));
        // Text set by hand proves that an empty run leaves the box untouched rather than restoring
        // the last row it saw.
        w->Edit1->setText("previo");
        QCOMPARE(run(*w, 62), QList<QByteArray>());
        QCOMPARE(w->Edit1->text(), QString("previo"));
        QVERIFY(shown.isEmpty());
    }
};

TESSOMAR_TEST_MAIN(SchemaCasesTest)
#include "tst_schemacases.moc"
