// Prepared statements with parameters over a real Firebird server.
#include "firebirdserver.h"

#include "platform/connections.h"
#include "platform/exceptions.h"
#include "platform/statement.h"
#include "app/setstatements.h"

#include <QtTest>
#include <memory>

namespace {

// Renders one column of each row as bytes so that rows can be compared as a list. A null becomes
// the marker "<null>", a Text value gives its bytes, and every other kind prints its integer field
// i in decimal. A Decimal therefore prints unscaled: 10.25 stored as i = 1025 would print "1025".
QList<QByteArray> texts(const std::vector<Row>& rows, int column = 0)
{
    QList<QByteArray> out;
    for (const Row& r : rows) {
        const Value& v = r.at(size_t(column));
        out << (v.isNull() ? QByteArray("<null>") : v.kind == Value::Text ? v.text : QByteArray::number(v.i));
    }
    return out;
}

} // namespace

// Builds one server and one company database for the whole test program. Each test opens its own
// connection to that database and prepares its own statements against it.
class StatementTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FirebirdServer> server;
    // Path of the database that initTestCase creates. It holds table T with three rows, and each
    // test connects to it through connectTo.
    QString company;
    // Passed as the first constructor argument of every SqlConnection that the tests build.
    QObject owner;

    // Fills the connection parameters before Open, which is the step that attaches. The database
    // name comes from the server's remoteName for the path, and the password from the server
    // itself.
    void connectTo(SqlConnection& c, FirebirdServer& s, const QString& path)
    {
        c.Params.set("Database", s.remoteName(path).toLatin1());
        c.Params.set("User_Name", "SYSDBA");
        c.Params.set("password", s.password().toLatin1());
        c.Open();
    }

    // Runs f and returns the message of an EDatabaseError it throws. It returns an empty string
    // when f finishes normally. Other exception types pass through to the test's own catch, which
    // reports them with QFAIL.
    template <typename F>
    QString failureOf(F f)
    {
        try {
            f();
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return {};
    }

private slots:
    // Row 2 leaves N and D null. Row 3 stores V as A'B, because the doubled quote in the SQL
    // literal stands for one quote. The COMMIT after CREATE TABLE lets the inserts in the same
    // script use the new table.
    void initTestCase()
    {
        // A fixture that cannot be built fails the test program's tests, not the program.
        try {
        server = std::make_unique<FirebirdServer>();
        company = server->createCompany(server->dataRoot(), "001");
        server->execute(company,
                        "CREATE TABLE T (ID INTEGER, S SMALLINT, N NUMERIC(15,2), C CHAR(3), V VARCHAR(4), D DATE);"
                        "COMMIT;"
                        "INSERT INTO T VALUES (1, 1, 10.25, 'X', 'AB', '2026-12-01');"
                        "INSERT INTO T VALUES (2, 2, NULL, 'Y', 'AB', NULL);"
                        "INSERT INTO T VALUES (3, 3, -1, 'ZZZ', 'A''B', '2027-01-31');");
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    // Destroys the server once every test has run.
    void cleanupTestCase() { server.reset(); }

    void runsManyTimesWithParameters()
    {
        try {
        SqlConnection c(&owner, "DbCia");
        connectTo(c, *server, company);
        fb::Statement s(c.statementTransaction(), "SELECT ID, N, C, D FROM T WHERE V = ? OR ID = ? ORDER BY ID");
        // The two ? markers give two parameters, and the select list gives four columns.
        QCOMPARE(s.parameterCount(), 2);
        QCOMPARE(s.columns().size(), 4);
        // V = 'AB' matches rows 1 and 2. ID = NULL is never true, so the null parameter adds no
        // row.
        std::vector<Row> rows = s.execute(c.statementTransaction(), {Value::bytes("AB"), Value::null()});
        QCOMPARE(texts(rows), (QList<QByteArray>{"1", "2"}));
        // N is NUMERIC(15,2), so 10.25 comes back as a Decimal whose integer is the value times
        // 100.
        QCOMPARE(rows[0][1].kind, Value::Decimal);
        QCOMPARE(rows[0][1].i, 1025);
        // CHAR(3) pads 'X' with two blanks.
        QCOMPARE(rows[0][2].text, QByteArray("X  "));
        QCOMPARE(rows[0][3].asDate(), QDate(2026, 12, 1));
        QVERIFY(rows[1][1].isNull() && rows[1][3].isNull());
        // A quote is data, and trailing blanks compare as the server compares them.
        QCOMPARE(texts(s.execute(c.statementTransaction(), {Value::bytes("A'B "), Value::integer(1)})),
                 (QList<QByteArray>{"1", "3"}));
        // With no match, execute returns an empty vector rather than failing.
        QCOMPARE(s.execute(c.statementTransaction(), {Value::bytes("none"), Value::integer(99)}).size(), size_t(0));
        // A one-parameter statement on the CHAR column: 'X' matches the stored, blank-padded 'X
        // '.
        fb::Statement fixed(c.statementTransaction(), "SELECT ID FROM T WHERE C = ?");
        QCOMPARE(texts(fixed.execute(c.statementTransaction(), {Value::bytes("X")})), QList<QByteArray>{"1"});
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }

    // Dates, times and timestamps at the ends of their ranges and with
    // fractions of a millisecond, which are cut off.
    void datesAndTimesAsStored()
    {
        try {
        SqlConnection c(&owner, "DbCia");
        connectTo(c, *server, company);
        fb::Statement s(c.statementTransaction(),
                        "SELECT DATE '0001-01-01', DATE '1858-11-17', DATE '9999-12-31', TIME '00:00:00', "
                        "TIME '23:59:59.9999', TIMESTAMP '2026-03-29 02:30:00.1239' FROM RDB$DATABASE");
        // A statement without markers takes an empty parameter list.
        const std::vector<Row> rows = s.execute(c.statementTransaction(), {});
        QCOMPARE(rows.size(), size_t(1));
        const Row& r = rows[0];
        QCOMPARE(r[0].asDate(), QDate(1, 1, 1));
        QCOMPARE(r[1].asDate(), QDate(1858, 11, 17));
        QCOMPARE(r[2].asDate(), QDate(9999, 12, 31));
        QCOMPARE(r[3].asTime(), QTime(0, 0));
        // 23:59:59.9999 gives 999 ms. The fourth decimal is cut off; rounding it would have
        // carried into the next second.
        QCOMPARE(r[4].asTime(), QTime(23, 59, 59, 999));
        // A TIMESTAMP value keeps its own kind, yet answers both asDate and asTime.
        QCOMPARE(r[5].kind, Value::Timestamp);
        QCOMPARE(r[5].asDate(), QDate(2026, 3, 29));
        // .1239 s becomes 123 ms, not 124.
        QCOMPARE(r[5].asTime(), QTime(2, 30, 0, 123));
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }

    // Each row names a column of T, a value given as text or as an integer, whether fits must
    // accept it, and how many rows an equality match returns.
    void whatFitsAParameter_data()
    {
        QTest::addColumn<QByteArray>("column");
        QTest::addColumn<int>("kind");   // 0 text, 1 integer
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<int>("rows");   // rows matched when it fits
        QTest::newRow("varchar exact") << QByteArray("V") << 0 << QByteArray("A'B") << 0LL << true << 1;
        QTest::newRow("varchar long") << QByteArray("V") << 0 << QByteArray("ABCDE") << 0LL << false << 0;
        // Eight bytes against VARCHAR(4) still fit, so trailing blanks are not counted. The value
        // matches rows 1 and 2.
        QTest::newRow("varchar blanks") << QByteArray("V") << 0 << QByteArray("AB      ") << 0LL << true << 2;
        QTest::newRow("varchar empty") << QByteArray("V") << 0 << QByteArray() << 0LL << true << 0;
        // The integer 1234 fits VARCHAR(4) as four digits. 12345 in the next row needs five and
        // does not fit.
        QTest::newRow("varchar number") << QByteArray("V") << 1 << QByteArray() << 1234LL << true << 0;
        QTest::newRow("varchar long number") << QByteArray("V") << 1 << QByteArray() << 12345LL << false << 0;
        QTest::newRow("char") << QByteArray("C") << 0 << QByteArray("ZZZ ") << 0LL << true << 1;
        QTest::newRow("char long") << QByteArray("C") << 0 << QByteArray("ZZZZ") << 0LL << false << 0;
        QTest::newRow("integer") << QByteArray("ID") << 1 << QByteArray() << 3LL << true << 1;
        // One past the largest INTEGER.
        QTest::newRow("integer range") << QByteArray("ID") << 1 << QByteArray() << 2147483648LL << false << 0;
        QTest::newRow("integer text") << QByteArray("ID") << 0 << QByteArray("3") << 0LL << false << 0;
        // Above the largest SMALLINT, 32767.
        QTest::newRow("smallint range") << QByteArray("S") << 1 << QByteArray() << 40000LL << false << 0;
        // -1 matches row 3, whose N is stored as -1.00.
        QTest::newRow("numeric scaled") << QByteArray("N") << 1 << QByteArray() << -1LL << true << 1;
    }

    // The same rule is checked twice: once by fits before running, and once by execute. When a
    // value does not fit, execute fails with "does not fit" instead of running the query.
    void whatFitsAParameter()
    {
        try {
        QFETCH(QByteArray, column);
        QFETCH(int, kind);
        QFETCH(QByteArray, text);
        QFETCH(qint64, number);
        QFETCH(bool, fits);
        QFETCH(int, rows);
        SqlConnection c(&owner, "DbCia");
        connectTo(c, *server, company);
        // The column name comes only from the fixed data rows above.
        fb::Statement s(c.statementTransaction(), "SELECT ID FROM T WHERE " + column + " = ?");
        const Value v = kind == 0 ? Value::bytes(text) : Value::integer(number);
        QCOMPARE(s.fits(0, v), fits);
        // A null fits every column in the data set.
        QVERIFY(s.fits(0, Value::null()));
        if (fits)
            QCOMPARE(int(s.execute(c.statementTransaction(), {v}).size()), rows);
        else
            QVERIFY(failureOf([&] { s.execute(c.statementTransaction(), {v}); }).contains("does not fit"));
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }

    void failuresLeaveTheStatementUsable()
    {
        try {
        SqlConnection c(&owner, "DbCia");
        connectTo(c, *server, company);
        // For row 1 the expression is 10 / (1 - p), where p is the parameter.
        fb::Statement s(c.statementTransaction(), "SELECT 10 / (ID - CAST(? AS INTEGER)) FROM T WHERE ID = 1");
        // p = 1 makes the divisor zero, so the server raises the error during execution.
        QVERIFY(failureOf([&] { s.execute(c.statementTransaction(), {Value::integer(1)}); }).contains("divide by zero"));
        // p = -4 gives 10 / 5 = 2. This shows the statement still runs after a server error.
        QCOMPARE(texts(s.execute(c.statementTransaction(), {Value::integer(-4)})), QList<QByteArray>{"2"});
        // A missing parameter is rejected with a message naming both counts.
        QVERIFY(failureOf([&] { s.execute(c.statementTransaction(), {}); }).contains("takes 1 parameters, 0 given"));
        // A statement that the server cannot prepare fails in the constructor, carrying the
        // server's message.
        QVERIFY(failureOf([&] { fb::Statement(c.statementTransaction(), "SELECT NOPE FROM T"); })
                    .contains("Column unknown"));
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }

    // The text goes with its length: a NUL byte inside a literal does not cut it.
    void nulByteInsideTheText()
    {
        try {
        SqlConnection c(&owner, "DbCia");
        connectTo(c, *server, company);
        // The explicit length makes QByteArray keep the NUL inside the literal instead of stopping
        // at it. The server then counts 'a', NUL and 'b', giving 3.
        const QByteArray sql("SELECT OCTET_LENGTH('a\0b') FROM RDB$DATABASE", 45);
        fb::Statement s(c.statementTransaction(), sql);
        QCOMPARE(texts(s.execute(c.statementTransaction(), {})), QList<QByteArray>{"3"});
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }

    void releasedAfterTheConnectionCloses()
    {
        try {
        SqlConnection c(&owner, "DbCia");
        connectTo(c, *server, company);
        auto s = std::make_unique<fb::Statement>(c.statementTransaction(), "SELECT ID FROM T WHERE ID = ?");
        // Closing the connection while the statement still exists makes a later execute fail with
        // some message.
        c.Close();
        QVERIFY(!failureOf([&] { s->execute(c.statementTransaction(), {Value::integer(1)}); }).isEmpty());
        s.reset();   // released once, with its attachment gone
        fb::Statement twice(c.statementTransaction(), "SELECT ID FROM T");
        // A second release is accepted without raising.
        twice.release();
        twice.release();
        // A released statement refuses to execute, and the message says "released".
        QVERIFY(failureOf([&] { twice.execute(c.statementTransaction(), {}); }).contains("released"));
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }

    // A broken link marks the connection off; the statement is released
    // after it, and the connection closes.
    void releasedAfterTheLinkDies()
    {
        try {
        // A server of its own, so that killing it leaves the shared server running for later
        // tests.
        FirebirdServer doomed;
        const QString db = doomed.createCompany(doomed.dataRoot(), "002");
        SqlConnection c(&owner, "DBEnvio");
        connectTo(c, doomed, db);
        auto s = std::make_unique<fb::Statement>(c.statementTransaction(), "SELECT COUNT(*) FROM AUDITORIA WHERE AUDI_ID > ?");
        // COUNT(*) always returns exactly one row.
        QCOMPARE(s->execute(c.statementTransaction(), {Value::integer(0)}).size(), size_t(1));
        doomed.kill();
        QVERIFY(!failureOf([&] { s->execute(c.statementTransaction(), {Value::integer(0)}); }).isEmpty());
        // After the failed execute, the connection reports itself as not connected.
        QVERIFY(!c.Connected());
        s.reset();
        c.Close();
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }

    // A batch block on the server: every key reaches its variable whole,
    // across chunks, and each key's first row comes back with its position.
    void batchBlockReadsEveryKey()
    {
        SqlConnection c(&owner, "c");
        connectTo(c, *server, company);
        std::vector<std::vector<QByteArray>> keys;
        // Each key is a pair of text and id. This first key has empty text.
        keys.push_back({QByteArray(), "7"});
        keys.push_back({"skip", "1"});   // no row
        // Six bytes given by explicit length, so the quote, a high byte, a NUL and a comma all
        // stay in the key.
        keys.push_back({QByteArray("A'B\xf1\x00,", 6), "-3"});
        // Texts from 0 to 49 bytes long, built from one repeated letter.
        for (int i = 0; i < 4000; ++i) keys.push_back({QByteArray(i % 50, char('a' + i % 26)), QByteArray::number(i)});
        // A text just under one chunk, so that together with its neighbours it crosses a chunk
        // boundary. The id is beyond INTEGER, which the declared BIGINT holds.
        keys.push_back({QByteArray(kKeyChunk - 20, 'L'), "2147483648"});
        keys.push_back({QByteArray(256, '\xff'), "0"});
        // Each key would yield two rows, and the 'skip' key none. The comment above says only each
        // key's first row comes back.
        const QByteArray select = "SELECT :K1, :K2 + 1 FROM RDB$DATABASE WHERE :K1 IS DISTINCT FROM 'skip' UNION ALL "
                                  "SELECT 'second', 0 FROM RDB$DATABASE WHERE :K1 IS DISTINCT FROM 'skip'";
        fb::Statement block(c.statementTransaction(),
                            batchBlock(select, {KeyKind::Text, KeyKind::Id}, {"VARCHAR(32000) CHARACTER SET NONE", "BIGINT"}, 2));
        // All keys are packed into a single byte parameter, and the statement runs once for the
        // whole batch.
        const std::vector<Row> rows = block.execute(c.statementTransaction(), {Value::bytes(*packKeys(keys))});
        // One row per key, minus the 'skip' key.
        QCOMPARE(rows.size(), keys.size() - 1);
        size_t r = 0;
        for (size_t k = 0; k < keys.size(); ++k) {
            if (k == 1) continue;
            const Row& row = rows.at(r++);
            // The position counts every key from 1, including the skipped one. For example, k = 2
            // comes back as 3, with id -3 + 1 = -2.
            QCOMPARE(row.at(0).i, qint64(k + 1));
            QCOMPARE(row.at(1).text, keys[k][0]);
            QCOMPARE(row.at(2).i, keys[k][1].toLongLong() + 1);
        }
    }
};

QTEST_GUILESS_MAIN(StatementTest)
#include "tst_statement.moc"
