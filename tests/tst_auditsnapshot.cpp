// Audit rows walked from a counted snapshot: the count and the rows agree
// while another connection inserts and commits audit rows in the range.
#include "appfolder.h"
#include "firebirdserver.h"
#include "testmain.h"
#include "testwindow.h"

#include "platform/datasets.h"
#include "platform/sqltext.h"

#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <thread>

namespace {

// Audit row `id` of type 21, document `doc`, on 3 December 2026, committed at once.
void insertAudit(fb::Attachment& a, int id, int doc)
{
    executeWriting(a, QStringLiteral("INSERT INTO AUDITORIA (AUDI_ID, AUDI_FECHA, AUDI_HORA, TIDO_COD, AUDI_IDDOC, "
                                     "AUDI_OPER, AUDI_COD) VALUES (%1, '2026-12-03', '11:00', 21, %2, 'I', 'FC%3')")
                          .arg(id).arg(doc).arg(doc, 6, 10, QLatin1Char('0')).toLatin1());
}

} // namespace

class AuditSnapshotTest : public QObject {
    Q_OBJECT

    static constexpr int kRows = 20000;
    std::unique_ptr<FirebirdServer> server;
    std::unique_ptr<QTemporaryDir> folderDir;
    std::unique_ptr<TestAppFolder> folder;
    QString root, originDb;
    QList<Dialogs::Shown> shown;
    int nextId = 1000000;

    fb::ConnectOptions originOptions() const
    {
        fb::ConnectOptions o;
        o.database = server->remoteName(originDb).toLatin1();
        o.user = "SYSDBA";
        o.password = server->password().toLatin1();
        return o;
    }

private slots:
    void initTestCase()
    {
        useTestFormats(shown);
        server = std::make_unique<FirebirdServer>();
        folderDir = std::make_unique<QTemporaryDir>();
        folder = std::make_unique<TestAppFolder>(folderDir->path() + "/app");
        root = server->dataRoot();
        server->execute(server->createGeneral(root), "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('001', 'Origen');");
        originDb = server->createCompany(root, "001");
        server->execute(originDb, purchaseInvoices(kRows, "'2026-12-02'"));
        // The lookup index a company database has: without it each lookup reads the table.
        server->execute(server->createCompany(root, "900"),
                        purchaseInvoices(kRows) + "COMMIT;\nCREATE INDEX IX_FACO_NUM ON FACTURAS_COMPRA (PREF_PRE, FACO_NUMERO);");
    }

    void cleanupTestCase() { server.reset(); }

    void countWithoutOrder_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("audit") << QByteArray("SELECT * FROM A WHERE X = 1 ORDER BY B, C") << QByteArray("SELECT * FROM A WHERE X = 1");
        QTest::newRow("none") << QByteArray("SELECT * FROM A") << QByteArray("SELECT * FROM A");
        QTest::newRow("lower case, line break") << QByteArray("select a from t\norder\tby a desc") << QByteArray("select a from t");
        QTest::newRow("quoted") << QByteArray("SELECT 'x ORDER BY y' FROM T") << QByteArray("SELECT 'x ORDER BY y' FROM T");
        QTest::newRow("inner") << QByteArray("SELECT * FROM (SELECT A FROM T ORDER BY A)") << QByteArray("SELECT * FROM (SELECT A FROM T ORDER BY A)");
        QTest::newRow("limited") << QByteArray("SELECT A FROM T ORDER BY A ROWS 5") << QByteArray("SELECT A FROM T ORDER BY A ROWS 5");
        QTest::newRow("comment") << QByteArray("SELECT A FROM T -- ORDER BY A\n") << QByteArray("SELECT A FROM T -- ORDER BY A\n");
        QTest::newRow("word") << QByteArray("SELECT BORDER FROM T ORDER BY BORDER") << QByteArray("SELECT BORDER FROM T");
    }

    void countWithoutOrder()
    {
        QFETCH(QByteArray, sql);
        QFETCH(QByteArray, expected);
        QCOMPARE(withoutOrderBy(sql), expected);
    }

    // Rows inserted halfway through the walk, sorting first and last, are
    // neither counted nor walked; walking again gives the same rows, and
    // opening again sees them.
    void datasetKeepsItsSnapshot()
    {
        QObject form;
        SqlConnection c(&form, "DbCia");
        c.Params.set("Database", server->remoteName(originDb).toLatin1());
        c.Params.set("User_Name", "SYSDBA");
        c.Params.set("password", server->password().toLatin1());
        Query query(&form, "QAuditor", &c);
        Provider provider(&form, "PAuditor", &query, poAllowCommandText);
        ClientDataSet audit(&form, "CAuditor", "PAuditor");
        audit.StreamRows = true;
        Field doc(&form, &audit, "AUDI_IDDOC", FieldType::Integer);
        audit.CommandText = "SELECT * FROM AUDITORIA WHERE TIDO_COD = 21 AND AUDI_FECHA >= '2026-12-01' "
                            "AND AUDI_FECHA <= '2026-12-31' ORDER BY AUDI_IDDOC, AUDI_FECHA, AUDI_HORA";
        audit.Open();
        audit.Last();
        const int counted = audit.RecordCount();
        audit.First();
        fb::Attachment other(originOptions());
        int walked = 0, previous = 0;
        bool ordered = true;
        for (; !audit.Eof(); audit.Next()) {
            if (++walked == counted / 2) {
                insertAudit(other, ++nextId, 0);
                insertAudit(other, ++nextId, 999999);
            }
            ordered = ordered && doc.AsInteger() >= previous;
            previous = doc.AsInteger();
        }
        QCOMPARE(walked, counted);
        QVERIFY(ordered);
        QCOMPARE(previous, kRows);
        audit.First();   // the cursor again, in the same snapshot
        QCOMPARE(doc.AsInteger(), 1);
        audit.Last();
        QCOMPARE(doc.AsInteger(), kRows);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, audit.Edit());
        audit.Close();
        audit.Open();
        QCOMPARE(audit.RecordCount(), counted + 2);
        c.Close();   // closes the dataset and its snapshot before detaching
        QVERIFY(!audit.Active());
    }

    // The window's run while another connection commits audit rows in the
    // range: the bar's maximum, its last position and the lines agree with
    // the rows there were when the run began.
    void runWhileTheErpWrites()
    {
        auto w = loggedInWindow(*server, root, *server, root);
        w->NroOp->setText("21");
        folder->removeFile("comparacion21.txt");
        int before = 0;
        {
            fb::Attachment a(originOptions());
            fb::Transaction tr(a);
            before = int(fb::fetchAll(tr, "SELECT COUNT(*) FROM AUDITORIA WHERE TIDO_COD = 21").rows.at(0).at(0).i);
        }
        QVERIFY(before >= kRows);
        std::atomic<bool> running{true};
        std::atomic<int> during{0}, inserted{0};
        std::thread erp([&] {
            fb::Attachment a(originOptions());
            while (running && !QFile::exists(folder->path("comparacion21.txt")))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            for (int i = 1; running && i <= 500; ++i) {
                const bool inTime = running;
                insertAudit(a, ++nextId, i % 2 ? i : 900000 + i);
                ++inserted;
                if (inTime && running) ++during;   // committed while the run went on
            }
        });
        guarded(w.get(), [&] { w->SpeedButton1Click(w.get()); });
        running = false;
        erp.join();
        QVERIFY(shown.isEmpty());
        QVERIFY(during > 0);
        QCOMPARE(w->ProgressBar1->Max(), before);
        QCOMPARE(w->ProgressBar1->Position(), before);
        const QList<QByteArray> lines = folder->lines("comparacion21.txt");
        QCOMPARE(lines.size(), kRows);   // the rows of 3 December have no line in this run
        QVERIFY(std::none_of(lines.begin(), lines.end(), [](const QByteArray& l) { return l.contains("03/12/2026"); }));
        w->NroOp->setText("21");
        folder->removeFile("comparacion21.txt");
        w->SpeedButton1Click(w.get());   // the next run sees them
        QCOMPARE(w->ProgressBar1->Max(), before + inserted);
        QCOMPARE(folder->lines("comparacion21.txt").size(), kRows + (inserted + 1) / 2);
    }
};

TESSOMAR_TEST_MAIN(AuditSnapshotTest)
#include "tst_auditsnapshot.moc"
