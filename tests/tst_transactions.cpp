// The program only reads: left idle after a run with the general and the
// company database open, it holds back neither database's oldest active nor
// oldest snapshot transaction while another connection commits work; nor
// after a run that a failure ended halfway through its audit rows.
#include "appfolder.h"
#include "firebirdserver.h"
#include "testmain.h"
#include "testwindow.h"

#include <QProcess>
#include <QTemporaryDir>
#include <memory>

class TransactionsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FirebirdServer> server;
    QTemporaryDir dir;
    std::unique_ptr<TestAppFolder> folder;
    QString root, general, company;

    // Commits work on the database, then reads its oldest active and oldest
    // snapshot transactions and the highest transaction number that the
    // attachments of the process `pid` hold.
    QList<qint64> markers(const QString& db, qint64 pid)
    {
        server->execute(db, "CREATE TABLE T_TRABAJO (N INTEGER);");
        for (int i = 0; i < 3; ++i) server->execute(db, "INSERT INTO T_TRABAJO VALUES (1);");
        server->execute(db, "DROP TABLE T_TRABAJO;");
        const QString out = server->query(
            db, "SELECT d.MON$OLDEST_ACTIVE, d.MON$OLDEST_SNAPSHOT, "
                "(SELECT MAX(t.MON$TRANSACTION_ID) FROM MON$TRANSACTIONS t "
                " JOIN MON$ATTACHMENTS a ON a.MON$ATTACHMENT_ID = t.MON$ATTACHMENT_ID "
                " WHERE a.MON$REMOTE_PID = " + QString::number(pid) + ") "
                "FROM MON$DATABASE d;");
        QList<qint64> values;
        for (const QString& v : out.simplified().split(' ', Qt::SkipEmptyParts))
            values << (v == "<null>" ? -1 : v.toLongLong());
        return values;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        folder = std::make_unique<TestAppFolder>(dir.filePath("app"));
        try {
            server = std::make_unique<FirebirdServer>();
            root = server->dataRoot();
            general = server->createGeneral(root);
            server->execute(general, "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('001', 'Origen');");
            company = server->createCompany(root, "001");
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void cleanupTestCase() { server.reset(); }

    void idleProgramHoldsNoTransactionBack()
    {
        try {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(TESSOMAR_PROGRAM, {server->serverEntry(root), "sysdba", server->password(), "001"});
        QVERIFY(p.waitForStarted());
        // The run has ended (its destination failed); both databases stay open.
        QTRY_COMPARE_WITH_TIMEOUT(folder->lines("errorenvio.txt").size(), 1, 20000);
        try {
            for (const QString& db : {general, company}) {
                const QList<qint64> m = markers(db, p.processId());
                QVERIFY2(m.size() == 3, qPrintable(db));
                QVERIFY2(m[2] > 0, qPrintable(db + ": the program holds no transaction"));
                QVERIFY2(m[0] > m[2] && m[1] > m[2],
                         qPrintable(QStringLiteral("%1: oldest active %2, oldest snapshot %3, program's %4")
                                        .arg(db).arg(m[0]).arg(m[1]).arg(m[2])));
            }
        } catch (const std::exception& e) {
            p.kill();
            p.waitForFinished();
            QFAIL(e.what());
        }
        p.terminate();
        QVERIFY(p.waitForFinished(30000));
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }

    void failedRunHoldsNoSnapshot()
    {
        try {
            QList<Dialogs::Shown> shown;
            useTestFormats(shown);
            QString sql = "ALTER TABLE NOTAS_CREDITO_CLIENTES DROP NCCL_MONTO;"
                          "ALTER TABLE NOTAS_CREDITO_CLIENTES ADD NCCL_MONTO COMPUTED BY (100 / (NCCL_ID - 600));";
            for (int i = 1; i <= 1000; ++i)
                sql += QStringLiteral("INSERT INTO NOTAS_CREDITO_CLIENTES (NCCL_ID, PREF_PRE, NCCL_NUMERO) "
                                      "VALUES (%1, 'NC', '%1');"
                                      "INSERT INTO AUDITORIA (AUDI_ID, AUDI_FECHA, TIDO_COD, AUDI_IDDOC, AUDI_OPER, AUDI_COD) "
                                      "VALUES (%1, '2026-12-07', 42, %1, 'U', 'NC%1');").arg(i);
            server->execute(company, sql);
            server->createCompany(root, "900");
            auto w = loggedInWindow(*server, root, *server, root);
            w->NroOp->setText("42");
            guarded(w.get(), [&] { w->SpeedButton1Click(w.get()); });
            QCOMPARE(shown.size(), 1);   // the division by zero at document 600
            QVERIFY(w->DbCia->Connected());
            const QList<qint64> m = markers(company, QCoreApplication::applicationPid());
            QVERIFY(m.size() == 3 && m[2] > 0);
            QVERIFY2(m[0] > m[2] && m[1] > m[2], qPrintable(QStringLiteral("oldest active %1, oldest snapshot %2, program's %3")
                                                                .arg(m[0]).arg(m[1]).arg(m[2])));
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }
};

TESSOMAR_TEST_MAIN(TransactionsTest)
#include "tst_transactions.moc"
