// The reconciliation run end to end: an origin company on one server, a
// destination company on another, the real main window, the report file
// compared byte for byte.
#include "appfolder.h"
#include "firebirdserver.h"
#include "testmain.h"
#include "testwindow.h"

#include "platform/formats.h"

#include <QProcess>
#include <QTemporaryDir>
#include <memory>

namespace {

// Audit row: id, date, time, type, document id, operation, code.
QString audit(int id, const char* date, const char* time, int type, const char* iddoc, const char* oper,
              const char* code)
{
    // Date and time are quoted by the template, while iddoc and code go in as written, so callers
    // pass SQL literals such as "'AB000001'" or NULL, and a quote inside a code must already be
    // doubled.
    return QStringLiteral("INSERT INTO AUDITORIA (AUDI_ID, AUDI_FECHA, AUDI_HORA, TIDO_COD, AUDI_IDDOC, AUDI_OPER, "
                          "AUDI_COD) VALUES (%1, '%2', '%3', %4, %5, '%6', %7);")
        .arg(id).arg(date, time).arg(type).arg(iddoc, oper, code);
}

struct SimpleType {
    int type;
    const char* table;
    const char* prefix;   // column prefix: ID, NUMERO, value column
    // The column compared between the two companies; the report prints its value from each side.
    const char* value;
};

// The eight types whose value is one column of the document table.
const SimpleType simpleTypes[] = {
    {21, "FACTURAS_COMPRA", "FACO", "FACO_TOTAL"},      {31, "FACTURAS", "FACT", "FACT_TOTAL"},
    {41, "NOTAS_DEBITO_CLIENTES", "NDCL", "NDCL_MONTO"}, {42, "NOTAS_CREDITO_CLIENTES", "NCCL", "NCCL_MONTO"},
    {51, "NOTAS_DEBITO_PROVEEDOR", "NDPR", "NDPR_MONTO"}, {52, "NOTAS_CREDITO_PROVEEDOR", "NCPR", "NCPR_MONTO"},
    {61, "RECIBOS_CAJA", "RECA", "RECA_MONTO"},          {62, "EGRESOS", "EGRE", "EGRE_MONTO"},
};

QString document(const SimpleType& t, int id, const char* pref, const char* number, const char* value)
{
    // The prefix fills both the ID and NUMERO column names: type 21 with id 1 gives INSERT INTO
    // FACTURAS_COMPRA (FACO_ID, PREF_PRE, FACO_NUMERO, FACO_TOTAL) VALUES (1, 'AB', '000001',
    // 100.50). Prefix, number and value are SQL literals, so any of them may be NULL.
    return QStringLiteral("INSERT INTO %1 (%2_ID, PREF_PRE, %2_NUMERO, %3) VALUES (%4, %5, %6, %7);")
        .arg(t.table, t.prefix, t.value).arg(id).arg(pref, number, value);
}

} // namespace

// The servers, the app folder and the seeded databases live across all slots; each slot's rows add
// to what earlier slots inserted, and the default range of window() decides which of them a run
// sees.
class RunTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FirebirdServer> origin, destination;
    // Owns the directory under which TestAppFolder keeps the report and log files the runs write.
    std::unique_ptr<QTemporaryDir> folderDir;
    std::unique_ptr<TestAppFolder> folder;
    QString originRoot, destRoot, originDb, destDb;
    // Dialogs recorded through useTestFormats; init empties it before each slot, so checks on it
    // see only that slot's messages.
    QList<Dialogs::Shown> shown;

    // Each call gives a fresh window logged in to company 001 on the origin and to the destination
    // root, with a range spanning the whole month of the audit rows seeded in initTestCase and
    // ending at the last millisecond of its last day.
    std::unique_ptr<Tfprincipalkvarel> window()
    {
        return loggedInWindow(*origin, originRoot, *destination, destRoot, "001",
                              QDateTime(QDate(2026, 12, 1), QTime(0, 0)),
                              QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999)));
    }

    QList<QByteArray> run(Tfprincipalkvarel& w, const QString& type)
    {
        // Runs append to the report, so the old file is removed first to read only this run's
        // lines.
        folder->removeFile("comparacion" + type + ".txt");
        w.NroOp->setText(type);
        w.SpeedButton1Click(&w);
        // The file is read as soon as the click returns, so the whole run happens inside
        // SpeedButton1Click.
        return folder->lines("comparacion" + type + ".txt");
    }

private slots:
    void initTestCase()
    {
        // A fixture that cannot be built fails the test program's tests, not the program.
        try {
        // Installed before any fixture work, so every dialog shown later lands in shown.
        useTestFormats(shown);

        origin = std::make_unique<FirebirdServer>();
        destination = std::make_unique<FirebirdServer>();
        folderDir = std::make_unique<QTemporaryDir>();
        folder = std::make_unique<TestAppFolder>(folderDir->path() + "/app");
        originRoot = origin->dataRoot();
        destRoot = destination->dataRoot();
        // The company row goes into the general database before the company database is created;
        // window() logs in with the same code 001.
        const QString general = origin->createGeneral(originRoot);
        origin->execute(general, "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('001', 'Origen S.A.');");
        originDb = origin->createCompany(originRoot, "001");
        // The destination company is 900; failure messages later name its database path.
        destDb = destination->createCompany(destRoot, "900");

        // Every simple type: a document found with another value, one missing
        // in the destination, an audit row without its origin document.
        QString o, d;
        int auditId = 1;
        for (const SimpleType& t : simpleTypes) {
            // Type 31 numbers have eight digits, the rest six; the audit code is prefix plus
            // number, giving lines such as AB000001.
            o += document(t, 1, "'AB'", t.type == 31 ? "'00000001'" : "'000001'", "100.50");
            o += document(t, 2, "'AB'", t.type == 31 ? "'00000002'" : "'000002'", "7");
            // The destination gets only document 1, with another value, so the report shows a
            // mismatch for 1 and "No encontrado" for 2.
            d += document(t, 1, "'AB'", t.type == 31 ? "'00000001'" : "'000001'", "100.25");
            const char* c1 = t.type == 31 ? "'AB00000001'" : "'AB000001'";
            const char* c2 = t.type == 31 ? "'AB00000002'" : "'AB000002'";
            o += audit(auditId++, "2026-12-02", "10:00:00", t.type, "1", "I", c1);
            o += audit(auditId++, "2026-12-02", "10:00:00", t.type, "2", "U", c2);
            // Audit row for document 3, which exists in no table; eachSimpleType expects no line
            // for it.
            o += audit(auditId++, "2026-12-02", "10:00:00", t.type, "3", "I", "'AB000003'");
        }
        // All statements for one database go in a single execute call.
        origin->execute(originDb, o);
        destination->execute(destDb, d);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void cleanupTestCase()
    {
        origin.reset();
        destination.reset();
    }

    void init() { shown.clear(); }

    void eachSimpleType_data()
    {
        QTest::addColumn<int>("type");
        for (const SimpleType& t : simpleTypes) QTest::newRow(t.table) << t.type;
    }

    void eachSimpleType()
    {
        QFETCH(int, type);
        auto w = window();
        const QByteArray c1 = type == 31 ? "AB00000001" : "AB000001";
        const QByteArray c2 = type == 31 ? "AB00000002" : "AB000002";
        QCOMPARE(run(*w, QString::number(type)),
                 (QList<QByteArray>{c1 + ",02/12/2026,100.5,100.25", c2 + ",02/12/2026,7,No encontrado"}));
        QVERIFY(shown.isEmpty());
        // After a run that ends normally the panel and its edit stay hidden and both connections
        // and the audit query are closed; failureDuringTheWalk shows the opposite after an error.
        QVERIFY(!w->Panel3->isVisible() && !w->Panel3->isVisibleTo(w.get()));
        QVERIFY(!w->Edit1->isVisibleTo(w.get()));
        QVERIFY(!w->DbCia->Connected());
        QVERIFY(!w->DBEnvio->Connected());
        QVERIFY(!w->CAuditor->Active());
    }

    // Type 21 in January 2027: range ends, operations, order, NULLs, quotes,
    // code widths and several destination matches.
    void purchaseInvoiceCases()
    {
        // Fixture calls throw std::exception on failure; the catch turns that into a failure of
        // this slot.
        try {
        const SimpleType& t = simpleTypes[0];
        QString o, d;
        o += document(t, 10, "'FC'", "'000010'", "1500.50");
        // A NULL origin value prints as an empty field.
        o += document(t, 11, "'FC'", "'000011'", "NULL");
        // A prefix holding a doubled quote; the report prints the quote once, as A'000012.
        o += document(t, 12, "'A'''", "'000012'", "12");
        // A NULL origin prefix matches an empty destination prefix, as documents 13 and 14 show.
        o += document(t, 13, "NULL", "'12345'", "13");
        o += document(t, 14, "NULL", "'000014'", "14");
        o += document(t, 15, "'FC'", "'000015'", "15");
        o += document(t, 16, "'FC'", "'000016'", "16");
        d += document(t, 10, "'FC'", "'000010'", "1500.50");
        d += document(t, 11, "'FC'", "'000011'", "3");
        // A NULL destination value prints as an empty field, not as "No encontrado".
        d += document(t, 12, "'A'''", "'000012'", "NULL");
        d += document(t, 13, "''", "'12345'", "-13");
        d += document(t, 14, "''", "'000014'", "14.1");
        d += document(t, 15, "'FC'", "'000015'", "150");
        // Destination document 16 carries number 000015, so two destination rows match FC000015;
        // the expected line takes 150, from id 15, and origin document 16 has no match.
        d += document(t, 16, "'FC'", "'000015'", "151");
        // Audit rows 100 to 102 are out of order by id; the report lists them by date, then time:
        // 101, 102, 100.
        o += audit(100, "2027-01-31", "09:00:00", 21, "10", "U", "'FC000010'");
        o += audit(101, "2027-01-01", "08:00:00", 21, "10", "I", "'FC000010'");
        o += audit(102, "2027-01-31", "08:00:00", 21, "10", "U", "'FC000010'");
        o += audit(103, "2027-01-05", "10:00:00", 21, "11", "D", "'FC000011'");   // deletions are never selected
        o += audit(104, "2026-12-31", "23:00:00", 21, "11", "I", "'FC000011'");   // before the range
        o += audit(105, "2027-02-01", "00:00:00", 21, "11", "I", "'FC000011'");   // after it
        o += audit(106, "2027-01-05", "10:00:00", 21, "11", "I", "'FC000011'");
        o += audit(107, "2027-01-05", "10:00:00", 21, "12", "I", "'A''000012'");
        o += audit(108, "2027-01-05", "10:00:00", 21, "13", "I", "'12345'");
        o += audit(109, "2027-01-05", "10:00:00", 21, "14", "I", "'000014'");
        o += audit(110, "2027-01-05", "10:00:00", 21, "15", "I", "'FC000015'");
        // A NULL audit code prints as an empty first field.
        o += audit(111, "2027-01-05", "10:00:00", 21, "16", "I", "NULL");
        // These rows fall outside window()'s default range, so other slots' runs do not select
        // them.
        origin->execute(originDb, o);
        destination->execute(destDb, d);

        auto w = window();
        w->FecIni->setValue(QDateTime(QDate(2027, 1, 1), QTime(15, 0)));   // the time plays no part
        // An end at midnight still takes audit row 100 at a later hour of the same day, since only
        // the dates bound the range.
        w->FecFin->setValue(QDateTime(QDate(2027, 1, 31), QTime(0, 0)));
        QCOMPARE(run(*w, "21"), (QList<QByteArray>{
                                    "FC000010,01/01/2027,1500.5,1500.5",
                                    "FC000010,31/01/2027,1500.5,1500.5",
                                    "FC000010,31/01/2027,1500.5,1500.5",
                                    "FC000011,05/01/2027,,3",
                                    "A'000012,05/01/2027,12,",
                                    "12345,05/01/2027,13,-13",
                                    "000014,05/01/2027,14,14.1",
                                    "FC000015,05/01/2027,15,150",
                                    ",05/01/2027,16,No encontrado",
                                }));
        // The progress bar counts the selected audit rows: nine of the twelve inserted, since the
        // deletion and the two out-of-range rows are skipped.
        QCOMPARE(w->ProgressBar1->Max(), 9);
        QCOMPARE(w->ProgressBar1->Position(), 9);

        // A first date after the last selects nothing; the file is created.
        w->FecIni->setValue(QDateTime(QDate(2027, 2, 1), QTime(0, 0)));
        QCOMPARE(run(*w, "21"), QList<QByteArray>());
        QVERIFY(folder->exists("comparacion21.txt"));
        // An empty selection leaves the bar's maximum at 0.
        QCOMPARE(w->ProgressBar1->Max(), 0);
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }

    // Types 11 and 13 sum lines: every audit row gets its line.
    void summedTypes_data()
    {
        // head and lines are templates for each type's header and detail tables; %1 is the
        // document id, %2 the number or the line total.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("lines");
        QTest::newRow("11") << 11 << "INSERT INTO ENTRADAS (ENTR_ID, PREF_PRE, ENTR_NUMERO) VALUES (%1, 'EN', '%2');"
                            << "INSERT INTO ENTRADAS_DETALLE (ENTR_ID, ENDE_TOTAL) VALUES (%1, %2);";
        QTest::newRow("13") << 13 << "INSERT INTO TRASFERENCIAS (TRAN_ID, PREF_PRE, TRAN_NUMERO) VALUES (%1, 'EN', '%2');"
                            << "INSERT INTO TRASFERENCIAS_DETALLE (TRAN_ID, TRAS_TOTAL) VALUES (%1, %2);";
    }

    void summedTypes()
    {
        try {
        QFETCH(int, type);
        QFETCH(QString, head);
        QFETCH(QString, lines);
        QString o, d;
        // Origin document 1 has two lines, 5.25 + 4.75 = 10, matching the destination's single
        // line of 10.
        o += head.arg(1).arg("000001") + lines.arg(1).arg("5.25") + lines.arg(1).arg("4.75");
        o += head.arg(2).arg("000002");                                  // no lines in the origin
        o += head.arg(3).arg("000003") + lines.arg(3).arg("1");          // missing in the destination
        // Destination ids 7 and 8 differ from the origin's, so documents are matched without using
        // the id.
        d += head.arg(7).arg("000001") + lines.arg(7).arg("10");
        d += head.arg(8).arg("000002") + lines.arg(8).arg("3");
        // 200 + type x 10 gives audit ids 310 to 313 for type 11 and 330 to 333 for type 13, apart
        // from each other and from the other slots' ids.
        o += audit(200 + type * 10, "2026-12-03", "10:00:00", type, "1", "I", "'EN000001'");
        o += audit(201 + type * 10, "2026-12-03", "10:00:00", type, "2", "I", "'EN000002'");
        o += audit(202 + type * 10, "2026-12-03", "10:00:00", type, "3", "I", "'EN000003'");
        // Audit row for document 99, which has no header in either company; it still gets a line,
        // with both sums empty.
        o += audit(203 + type * 10, "2026-12-03", "10:00:00", type, "99", "I", "'EN000099'");
        origin->execute(originDb, o);
        destination->execute(destDb, d);
        auto w = window();
        // Unlike the simple types, a side without the document prints an empty field rather than
        // "No encontrado", and a document without lines prints empty for that side.
        QCOMPARE(run(*w, QString::number(type)), (QList<QByteArray>{
                                                     "EN000001,03/12/2026,10,10",
                                                     "EN000002,03/12/2026,,3",
                                                     "EN000003,03/12/2026,1,",
                                                     "EN000099,03/12/2026,,",
                                                 }));
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }

    void vouchers()
    {
        try {
        // Headers are keyed by consecutive, voucher type, prefix and number, and details hang on
        // the consecutive, so the destination's 700 to 704 need not equal the origin's 50 to 54.
        const QString header = "INSERT INTO COMPROBANTE_ENCABEZADO (ENCO_CONSEC, TICO_COD, PRCO_PREF, ENCO_NUMERO) "
                               "VALUES (%1, %2, %3, %4);";
        const QString detail = "INSERT INTO COMPROBANTE_DETALLE (ENCO_CONSEC, CODE_DEBITO, CODE_CREDITO) "
                               "VALUES (%1, %2, %3);";
        QString o, d;
        // Origin voucher 50 sums to debits 60 + 40 = 100 and credits 0 + 100 = 100; the
        // destination has 100 and 90.50.
        o += header.arg(50).arg("'CE'", "'P1'", "'000050'") + detail.arg(50).arg("60", "0")
             + detail.arg(50).arg("40", "100");
        o += header.arg(51).arg("'CE'", "'P1'", "'000051'");                     // missing in the destination
        o += header.arg(52).arg("'CE'", "'P1'", "'000052'");                     // no detail rows anywhere
        // A type code with a doubled quote and a NULL prefix, matched in the destination by an
        // empty prefix; the NULL credit gives an empty origin credit field.
        o += header.arg(54).arg("'C''E'", "NULL", "'000054'") + detail.arg(54).arg("1.5", "NULL");
        d += header.arg(700).arg("'CE'", "'P1'", "'000050'") + detail.arg(700).arg("100", "90.50");
        d += header.arg(702).arg("'CE'", "'P1'", "'000052'");
        d += header.arg(704).arg("'C''E'", "''", "'000054'") + detail.arg(704).arg("1.5", "2");
        o += audit(300, "2026-12-04", "10:00:00", 1, "50", "I", "'CE000050'");
        o += audit(301, "2026-12-04", "10:00:00", 1, "51", "I", "'CE000051'");
        o += audit(302, "2026-12-04", "10:00:00", 1, "52", "U", "'CE000052'");
        o += audit(303, "2026-12-04", "10:00:00", 1, "53", "I", "'CE000053'");    // no header: nothing
        o += audit(304, "2026-12-04", "10:00:00", 1, "54", "I", "'CE000054'");
        origin->execute(originDb, o);
        destination->execute(destDb, d);
        auto w = window();
        // Each line is code, date, origin debit, origin credit, destination debit, destination
        // credit.
        QCOMPARE(run(*w, "1"), (QList<QByteArray>{
                                   "CE000050,04/12/2026,100,100,100,90.5",
                                   "CE000051,04/12/2026,51,CE,No encontrado,No encontrado",
                                   "CE000052,04/12/2026,,,,",
                                   "CE000054,04/12/2026,1.5,,1.5,2",
                               }));
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }

    void fileNamesAndAppending()
    {
        try {
        auto w = window();
        // The type as typed names the file; the query reads it as a number.
        const QList<QByteArray> padded = run(*w, "021");
        QCOMPARE(padded.first(), QByteArray("AB000001,02/12/2026,100.5,100.25"));
        // Comparing with a run of "21" shows both texts select the same rows, while each run
        // writes its own file.
        QCOMPARE(padded, run(*w, "21"));
        // A type without a comparison: rows walked, nothing written, file created.
        origin->execute(originDb, audit(400, "2026-12-05", "10:00:00", 12, "1", "I", "'X'"));
        QCOMPARE(run(*w, "12"), QList<QByteArray>());
        QVERIFY(folder->exists("comparacion12.txt"));
        // Position 1: the row is walked even though nothing is written.
        QCOMPARE(w->ProgressBar1->Position(), 1);
        // Two runs of the same type append, nothing in between.
        run(*w, "41");
        // Clicking directly skips run()'s removal, so the second run appends to the first.
        w->SpeedButton1Click(w.get());
        const QList<QByteArray> twice = folder->lines("comparacion41.txt");
        QCOMPARE(twice.size(), 4);
        // The second pair repeats the first exactly, with nothing between them.
        QCOMPARE(twice.mid(2), twice.mid(0, 2));
        // Lines end in CR LF, the last one included.
        QVERIFY(folder->readFile("comparacion41.txt").endsWith("No encontrado\r\n"));
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }

    void destinationFailures_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("password");
        // Data slots run after initTestCase, so destination already exists here. The refused row
        // keeps the right server with a wrong password; the unreachable row names a server that
        // cannot answer and keeps the right password.
        QTest::newRow("refused") << destination->serverEntry(destRoot) << "wrong-secret";
        QTest::newRow("unreachable") << QString("localhost/1:/nowhere") << destination->password();
    }

    void destinationFailures()
    {
        QFETCH(QString, server);
        QFETCH(QString, password);
        auto w = window();
        // The window holds destination values as byte arrays, hence toLatin1.
        w->servidordestino = server.toLatin1();
        w->clavedestino = password.toLatin1();
        folder->removeFile("errorenvio.txt");
        folder->removeFile("comparacion21.txt");
        // The origin connection is open before the click and must stay open after it.
        QVERIFY(w->DbCia->Connected());
        w->NroOp->setText("21");
        w->SpeedButton1Click(w.get());
        // One log line of three comma-separated fields: today's date in the system format, a
        // middle field not checked here, and a message naming the server plus the destination
        // company's database path.
        const QList<QByteArray> log = folder->lines("errorenvio.txt");
        QCOMPARE(log.size(), 1);
        const QList<QByteArray> fields = log.first().split(',');
        QCOMPARE(fields.size(), 3);
        QCOMPARE(fields[0], SystemFormats::instance().dateText(QDate::currentDate()));
        QCOMPARE(fields[2], "No se pudo conectar con el servidor " + server.toLatin1() + "/datos/900/norvale.fdb");
        // The password may appear nowhere in the line.
        QVERIFY(!log.first().contains(password.toLatin1()));
        // No report file: the run stops before writing one.
        QVERIFY(!folder->exists("comparacion21.txt"));
        QVERIFY(shown.isEmpty());
        QVERIFY(!w->Panel3->isVisibleTo(w.get()));
        QVERIFY(w->DbCia->Connected());
        QVERIFY(!w->DBEnvio->Connected());
    }

    // Without destination values (a command-line start) the name is
    // "/datos/" + "/norvale.fdb" and no user or password entry is sent.
    void noDestinationValues()
    {
        auto w = window();
        w->servidordestino.clear();
        w->usuariodestino.clear();
        w->clavedestino.clear();
        w->CiaDes->clear();
        folder->removeFile("errorenvio.txt");
        w->SpeedButton1Click(w.get());
        // With empty user and password the connection parameters leave both entries out rather
        // than sending them empty.
        QVERIFY(!w->DBEnvio->Params.contains("User_Name"));
        QVERIFY(!w->DBEnvio->Params.contains("password"));
        // value(0) yields an empty array when the log has no line, so a missing log fails the
        // check instead of indexing past the end.
        QVERIFY(folder->lines("errorenvio.txt").value(0).endsWith(",No se pudo conectar con el servidor /datos//norvale.fdb"));
    }

    void noCompanyChosen()
    {
        auto w = window();
        // A code absent from the company list leaves the lookup text empty.
        w->LCiaOri->setKeyValue("777");
        QVERIFY(w->LCiaOri->Text().isEmpty());
        folder->removeFile("errorenvio.txt");
        w->SpeedButton1Click(w.get());
        // One dialog asks for the origin company and the run stops before the destination
        // connection, so no log is written, no panel shown and no destination connection opened.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QString::fromUtf8("Debe indicar la compañía de origen."));
        QVERIFY(!w->Panel3->isVisibleTo(w.get()));
        QVERIFY(!folder->exists("errorenvio.txt"));
        QVERIFY(!w->DBEnvio->Connected());
    }

    // A bad type text or an empty date ends the run after the destination
    // connection, before any statement or report; the handler reports it.
    void badInputEndsTheRun_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("emptyDate");
        QTest::addColumn<QString>("message");
        // The messages quote the type text as typed, so in the quote row the closing quote follows
        // the typed one.
        QTest::newRow("letter") << "2a" << false << "Se presento el siguiente error: '2a' is not a valid integer value";
        QTest::newRow("quote") << "21'" << false << "Se presento el siguiente error: '21'' is not a valid integer value";
        QTest::newRow("blank") << "2 1" << false << "Se presento el siguiente error: '2 1' is not a valid integer value";
        // The empty-date row leaves message empty, so only the number of dialogs is checked.
        QTest::newRow("empty date") << "21" << true << "";
    }

    void badInputEndsTheRun()
    {
        QFETCH(QString, type);
        QFETCH(bool, emptyDate);
        QFETCH(QString, message);
        auto w = window();
        folder->removeFile("ERRORES.TXT");
        folder->removeFile("comparacion" + type + ".txt");
        w->NroOp->setText(type);
        if (emptyDate) w->FecFin->clearValue();
        // The error reaches the handler through guarded; the checks below expect one dialog and
        // one ERRORES.TXT line.
        guarded(w.get(), [&] { w->SpeedButton1Click(w.get()); });
        QCOMPARE(shown.size(), 1);
        if (!message.isEmpty()) QCOMPARE(shown[0].text, message);
        QCOMPARE(folder->lines("ERRORES.TXT").size(), 1);
        QVERIFY(!folder->exists("comparacion" + type + ".txt"));
        // After this failure the destination stays connected and the panel visible, while the
        // audit query is closed.
        QVERIFY(w->DBEnvio->Connected());
        QVERIFY(w->Panel3->isVisibleTo(w.get()));
        QVERIFY(!w->CAuditor->Active());
    }

    // The date boxes are read in order: an empty first date fails before a
    // last date that is no date.
    void datesAreReadInOrder()
    {
        auto w = window();
        w->NroOp->setText("21");
        w->FecIni->clearValue();
        w->FecFin->setText("zz");
        guarded(w.get(), [&] { w->SpeedButton1Click(w.get()); });
        QCOMPARE(shown.size(), 1);
        // The message refers to the Null first date, not to the unparseable "zz" of the last.
        QCOMPARE(shown[0].text,
                 QString("Se presento el siguiente error: Could not convert variant of type (Null) into type (Date)"));
    }

    // A statement that fails during the walk keeps the lines written before.
    void failureDuringTheWalk()
    {
        try {
        const QString general = originRoot + "/datos/general.fdb";
        origin->execute(general, "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('002', 'Fallida');");
        const QString db = origin->createCompany(originRoot, "002");
        // The computed value 100 / (NCCL_ID - 2) gives -100 for document 1 and divides by zero for
        // document 2, so the walk fails on its second audit row.
        origin->execute(db, "ALTER TABLE NOTAS_CREDITO_CLIENTES DROP NCCL_MONTO;"
                            "ALTER TABLE NOTAS_CREDITO_CLIENTES ADD NCCL_MONTO COMPUTED BY (100 / (NCCL_ID - 2));"
                            "INSERT INTO NOTAS_CREDITO_CLIENTES (NCCL_ID, PREF_PRE, NCCL_NUMERO) VALUES (1, 'AB', '000001');"
                            "INSERT INTO NOTAS_CREDITO_CLIENTES (NCCL_ID, PREF_PRE, NCCL_NUMERO) VALUES (2, 'AB', '000002');"
                            + audit(1, "2026-12-06", "10:00:00", 42, "1", "I", "'AB000001'")
                            + audit(2, "2026-12-06", "10:00:00", 42, "2", "I", "'AB000002'"));
        auto w = window();
        // Only the origin company changes; the destination stays 900, whose type 42 document
        // AB000001 holds 100.25 from initTestCase.
        w->LCiaOri->setKeyValue("002");
        folder->removeFile("comparacion42.txt");
        folder->removeFile("ERRORES.TXT");
        w->NroOp->setText("42");
        guarded(w.get(), [&] { w->SpeedButton1Click(w.get()); });
        // The line written before the failure stays in the report.
        QCOMPARE(folder->lines("comparacion42.txt"), (QList<QByteArray>{"AB000001,06/12/2026,-100,100.25"}));
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown[0].text.startsWith("Se presento el siguiente error: "));
        QVERIFY(w->Panel3->isVisibleTo(w.get()));
        // Edit1 shows type, operation and date of the audit row being walked when the statement
        // failed.
        QCOMPARE(w->Edit1->text(), QString("42,I,06/12/2026"));
        QVERIFY(w->DbCia->Connected() && w->DBEnvio->Connected());
        // The next run starts afresh.
        w->LCiaOri->setKeyValue("001");
        QCOMPARE(run(*w, "42").size(), 2);
        QVERIFY(!w->Panel3->isVisibleTo(w.get()));
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }

    // The program started with four parameters runs by itself and, having no
    // destination, logs the failed destination connection.
    void commandLineStart()
    {
        try {
        folder->removeFile("errorenvio.txt");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the window start without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        // Four arguments: origin server entry, user, password and company code; no destination
        // values are passed, hence the empty server and company in the logged path.
        p.start(TESSOMAR_PROGRAM, {origin->serverEntry(originRoot), "sysdba", origin->password(), "001"});
        QVERIFY(p.waitForStarted());
        // Up to 20 seconds for the log to appear, then up to 5 for its single line.
        QTRY_VERIFY_WITH_TIMEOUT(folder->exists("errorenvio.txt"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(folder->lines("errorenvio.txt").size(), 1, 5000);
        QVERIFY(folder->lines("errorenvio.txt")[0].endsWith(",No se pudo conectar con el servidor /datos//norvale.fdb"));
        QCOMPARE(p.state(), QProcess::Running);   // the window stays open
        // The window does not close by itself, so the process is killed and then waited for.
        p.kill();
        p.waitForFinished();
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }
};

TESSOMAR_TEST_MAIN(RunTest)
#include "tst_run.moc"
