// Edges of the data layer over a real server: field indexes that a dataset
// does not have, and statements whose literals hold a NUL byte.
#include "firebirdserver.h"

#include "platform/datasets.h"
#include "platform/sqltext.h"

#include <QtTest>
#include <memory>

class DataEdgesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FirebirdServer> server;
    QString company;
    QObject owner;

    void connectTo(SqlConnection& c)
    {
        c.Params.set("Database", server->remoteName(company).toLatin1());
        c.Params.set("User_Name", "SYSDBA");
        c.Params.set("password", server->password().toLatin1());
    }

private slots:
    void initTestCase()
    {
        // A fixture that cannot be built fails the test program's tests, not the program.
        try {
        server = std::make_unique<FirebirdServer>();
        company = server->createCompany(server->dataRoot(), "001");
        // Codes that a statement cut at the NUL byte would mix up.
        server->execute(company,
                        "INSERT INTO AUDITORIA (AUDI_ID, AUDI_COD) VALUES (1, 'FC' || ASCII_CHAR(0) || '01');"
                        "INSERT INTO AUDITORIA (AUDI_ID, AUDI_COD) VALUES (2, 'FC');"
                        "INSERT INTO AUDITORIA (AUDI_ID, AUDI_COD) VALUES (3, 'FC' || ASCII_CHAR(0) || '02');");
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void cleanupTestCase() { server.reset(); }

    // Reading a field index that the dataset does not have is an error with
    // a clear text, also on a closed dataset.
    void fieldIndexOutOfBounds_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("index");
        QTest::newRow("one past the last") << true << 3;
        QTest::newRow("negative") << true << -1;
        QTest::newRow("closed dataset") << false << 0;
    }

    void fieldIndexOutOfBounds()
    {
        QFETCH(bool, open);
        QFETCH(int, index);
        SqlConnection c(&owner, "DbCia");
        connectTo(c);
        Query q(&owner, "QCopia", &c);
        q.SQL.Add("select 1, 2, 3 from rdb$database");
        if (open) q.Open();
        if (open) QCOMPARE(q.Fields(2)->AsString(), QByteArray("3"));
        QString message;
        try {
            q.Fields(index);
        } catch (const Exception& e) {
            message = e.Message();
        }
        QCOMPARE(message, QStringLiteral("List index out of bounds (%1)").arg(index));
    }

    // A literal with a NUL byte reaches the server whole and selects the
    // row that holds exactly those bytes.
    void nulByteInALiteral()
    {
        SqlConnection c(&owner, "DbCia");
        connectTo(c);
        Query q(&owner, "QCopia", &c);
        const QByteArray code("FC\0" "02", 5);
        q.SQL.Add("SELECT AUDI_ID, AUDI_COD FROM AUDITORIA WHERE AUDI_COD = " + quotedLiteral(code));
        q.Open();
        QCOMPARE(q.RecordCount(), 1);
        QCOMPARE(q.Fields(0)->AsInteger(), 3);
        QCOMPARE(q.Fields(1)->AsString(), code);
    }
};

QTEST_GUILESS_MAIN(DataEdgesTest)
#include "tst_dataedges.moc"
