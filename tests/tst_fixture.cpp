// The database test fixture against the real engine: the private server,
// the schema files, the client library's failure texts and the embedded engine.
#include "firebirdserver.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Builds one private server with a general and a company database, then checks the fixture the
// other tests rely on. The checks use the isql tool and direct queries. The slots share both
// databases, so rows inserted by one slot stay in place for the slots after it.
class TestFixture : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void remoteConnectionReadsRowBack();
    void connectionFailures_data();
    void connectionFailures();
    void executeReportsIsqlErrors();
    void bytesSurviveCharacterSetNone();
    void schemaColumns_data();
    void schemaColumns();
    void duplicateDocumentsAndInvoiceIds();
    void embeddedEngineOpensLocalPath();
    void destroyedServerLeavesNoProcess();

private:
    QStringList columnsOf(const QString& database, const QString& table);

    std::unique_ptr<FirebirdServer> server_;
    QString general_;
    QString company_;
    // Gives a port number with no server behind it, for the network failure row.
    std::unique_ptr<ClosedPort> closed_;
};

void TestFixture::initTestCase()
{
    // A fixture that cannot be built fails the test program's tests, not the program.
    try {
    // Each setup step is timed and logged with qInfo.
    QElapsedTimer timer;
    timer.start();
    server_ = std::make_unique<FirebirdServer>();
    qInfo("server started in %lld ms on port %d", timer.restart(), server_->port());
    general_ = server_->createGeneral(server_->dataRoot());
    qInfo("general database created in %lld ms", timer.restart());
    company_ = server_->createCompany(server_->dataRoot(), QStringLiteral("001"));
    qInfo("company database created in %lld ms", timer.elapsed());
    // The general database lives under datos, and each company database under
    // datos/<code>/norvale.fdb.
    QCOMPARE(general_, server_->dataRoot() + QStringLiteral("/datos/general.fdb"));
    QCOMPARE(company_, server_->dataRoot() + QStringLiteral("/datos/001/norvale.fdb"));

    closed_ = std::make_unique<ClosedPort>();
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
}

void TestFixture::cleanupTestCase()
{
    closed_.reset();
    server_.reset();
}

void TestFixture::remoteConnectionReadsRowBack()
{
    try {
    server_->execute(general_, QStringLiteral(
        "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('01', 'Comercial del Norte');"
        "INSERT INTO USUARIO (USUA_COD, USUA_NOMBRE) VALUES ('ANA', 'Ana Ruiz');"));
    // The server entry put before a path under the data root gives the host/port:path form the
    // remote client connects with. For example, localhost/<port>:<root>/datos/general.fdb.
    const QString database = server_->serverEntry(server_->dataRoot()) + QStringLiteral("/datos/general.fdb");
    QCOMPARE(database, QStringLiteral("localhost/%1:%2").arg(server_->port()).arg(general_));
    const QString output = isqlOutput(QStringLiteral(
        "CONNECT '%1' USER '%2' PASSWORD '%3';"
        "SELECT c.COM_NOMBRE, u.USUA_NOMBRE FROM COMPANIA c, USUARIO u WHERE c.COMP_COD = '01';")
        .arg(database, server_->user(), server_->password()));
    QVERIFY2(output.contains(QStringLiteral("Comercial del Norte")) && output.contains(QStringLiteral("Ana Ruiz")),
             qPrintable(output));
    // An error inside the script shows as Statement failed in the output, so finding both names
    // alone is not enough.
    QVERIFY2(!output.contains(QStringLiteral("Statement failed")), qPrintable(output));
    } catch (const std::exception& e) {
        QFAIL(e.what());   // a fixture that cannot be built
    }
}

void TestFixture::connectionFailures_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");
    // One server entry serves the two rows that reach the running server. The third row uses the
    // closed port instead.
    const QString entry = server_->serverEntry(server_->dataRoot());
    QTest::newRow("wrong password")
        << entry + QStringLiteral("/datos/general.fdb") << QStringLiteral("wrong")
        << QStringLiteral("Your user name and password are not defined");
    QTest::newRow("no server on the port")
        << QStringLiteral("localhost/%1:%2").arg(closed_->port()).arg(general_) << server_->password()
        << QStringLiteral("Unable to complete network request");
    // A file missing on a running server gives the I/O error text, not the network one.
    QTest::newRow("missing file")
        << entry + QStringLiteral("/datos/nope.fdb") << server_->password()
        << QStringLiteral("I/O error during \"open\" operation for file");
}

void TestFixture::connectionFailures()
{
    try {
    QFETCH(QString, database);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    const QString output = isqlOutput(QStringLiteral("CONNECT '%1' USER 'SYSDBA' PASSWORD '%2';")
                                          .arg(database, password));
    // isql output carries more than the error, so only the expected fragment is searched for.
    QVERIFY2(output.contains(expected), qPrintable(output));
    } catch (const std::exception& e) {
        QFAIL(e.what());   // a fixture that cannot be built
    }
}

void TestFixture::executeReportsIsqlErrors()
{
    try {
    try {
        // execute raises std::runtime_error whose text holds the isql error, here naming the
        // unknown table.
        server_->execute(company_, QStringLiteral("INSERT INTO NO_SUCH_TABLE VALUES (1);"));
        QFAIL("no exception");
    } catch (const std::runtime_error& error) {
        QVERIFY2(QString::fromLocal8Bit(error.what()).contains(QStringLiteral("NO_SUCH_TABLE")), error.what());
    }
    try {
        // query raises the same way when the statement fails while it runs.
        server_->query(company_, QStringLiteral("SELECT 1/0 FROM RDB$DATABASE"));
        QFAIL("no exception");
    } catch (const std::runtime_error& error) {
        QVERIFY2(QString::fromLocal8Bit(error.what()).contains(QStringLiteral("divide by zero")), error.what());
    }
    } catch (const std::exception& e) {
        QFAIL(e.what());   // a fixture that cannot be built
    }
}

void TestFixture::bytesSurviveCharacterSetNone()
{
    try {
    // In a character set NONE column, ñ is stored as the one byte the script sends.
    server_->execute(company_, QStringLiteral(
        "INSERT INTO SUCURSALES (SUCU_ID, SUCU_NOMBRE) VALUES (1, 'Peque\u00F1a');"));
    const QByteArray output = server_->query(company_, QStringLiteral(
        "SELECT SUCU_NOMBRE, OCTET_LENGTH(SUCU_NOMBRE) FROM SUCURSALES WHERE SUCU_ID = 1")).toLatin1();
    // simplified collapses the column padding, so splitting on spaces leaves just the two values.
    // This works because the name has no space in it.
    const QList<QByteArray> values = output.simplified().split(' ');
    // Pequeña has 7 characters and OCTET_LENGTH is also 7, so ñ took exactly one byte, 0xF1.
    QCOMPARE(values, QList<QByteArray>({QByteArray("Peque\xF1" "a"), QByteArray("7")}));
    } catch (const std::exception& e) {
        QFAIL(e.what());   // a fixture that cannot be built
    }
}

QStringList TestFixture::columnsOf(const QString& database, const QString& table)
{
    const QString output = server_->query(database, QStringLiteral(
        "SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '%1' "
        "ORDER BY RDB$FIELD_POSITION").arg(table));
    // Names come one per line, padded. Splitting the simplified text on spaces relies on column
    // names holding no space.
    return output.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Tables read with declared fields (exact columns in order) and the voucher
// header read by column position (leading columns).
void TestFixture::schemaColumns_data()
{
    QTest::addColumn<bool>("general");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<bool>("exact");
    QTest::newRow("COMPANIA") << true << QStringLiteral("COMPANIA")
        << QStringList{"COMP_COD", "COM_NOMBRE", "COMP_NIT", "COMP_LOGO", "COMP_DIR", "COMP_TELS", "COMP_ENCABEZADO"}
        << true;
    QTest::newRow("AUDITORIA") << false << QStringLiteral("AUDITORIA")
        << QStringList{"AUDI_ID", "AUDI_USUARIO", "AUDI_FECHA", "AUDI_HORA", "TIDO_COD", "AUDI_IDDOC", "AUDI_OPER",
                       "AUDI_COD", "AUDI_ENVIO", "AUDI_TICO", "AUDI_RAZON", "AUDI_MOTIVO", "AUDI_IPCLIENTE"}
        << true;
    QTest::newRow("SUCURSALES") << false << QStringLiteral("SUCURSALES")
        << QStringList{"SUCU_ID", "SUCU_NOMBRE", "SUCU_DIRECCION", "SUCU_TELEFONOS"} << true;
    // exact is false here: only the leading columns are fixed, and any later columns are ignored.
    QTest::newRow("COMPROBANTE_ENCABEZADO") << false << QStringLiteral("COMPROBANTE_ENCABEZADO")
        << QStringList{"ENCO_CONSEC", "TICO_COD", "PRCO_PREF", "ENCO_NUMERO"} << false;
}

void TestFixture::schemaColumns()
{
    QFETCH(bool, general);
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QFETCH(bool, exact);
    QStringList actual = columnsOf(general ? general_ : company_, table);
    // Cut to the expected count, so only the leading columns are compared.
    if (!exact)
        actual = actual.mid(0, columns.size());
    QCOMPARE(actual, columns);
}

void TestFixture::duplicateDocumentsAndInvoiceIds()
{
    try {
    // Neither a repeated prefix and number in FACTURAS nor a repeated configuration key is
    // rejected. Both pairs insert.
    server_->execute(company_, QStringLiteral(
        "INSERT INTO FACTURAS (FACT_ID, PREF_PRE, FACT_NUMERO, FACT_TOTAL) VALUES (10, 'FV', '00000123', 100.5);"
        "INSERT INTO FACTURAS (FACT_ID, PREF_PRE, FACT_NUMERO, FACT_TOTAL) VALUES (11, 'FV', '00000123', 7);"
        "INSERT INTO CONFIGURACION VALUES ('VENTAS', 'FACTURA', 'COPIAS', '1');"
        "INSERT INTO CONFIGURACION VALUES ('VENTAS', 'FACTURA', 'COPIAS', '2');"));
    // Both invoices share the number. FACT_TOTAL prints with two decimals: 100.5 + 7 = 107.50.
    QCOMPARE(server_->query(company_, QStringLiteral(
        "SELECT COUNT(*), SUM(FACT_TOTAL) FROM FACTURAS WHERE PREF_PRE = 'FV' AND FACT_NUMERO = '00000123'"))
                 .simplified(), QStringLiteral("2 107.50"));
    QCOMPARE(server_->query(company_, QStringLiteral(
        "SELECT COUNT(*) FROM CONFIGURACION WHERE CONF_PROPIEDAD = 'COPIAS'")).simplified(), QStringLiteral("2"));
    // Each call of the procedure returns the next id. Unquoted identifiers ignore letter case, so
    // both spellings call the same procedure.
    const int first = server_->query(company_, QStringLiteral("SELECT * FROM CAMBIE_ID_FACTURA")).trimmed().toInt();
    const QString second = server_->query(company_, QStringLiteral("select * from cambie_id_factura")).simplified();
    QCOMPARE(second, QString::number(first + 1));
    } catch (const std::exception& e) {
        QFAIL(e.what());   // a fixture that cannot be built
    }
}

void TestFixture::embeddedEngineOpensLocalPath()
{
    try {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // datos does not exist in the fresh directory, so creating the database must also create that
    // folder.
    const QString path = dir.filePath(QStringLiteral("datos/general.fdb"));
    QCOMPARE(createEmbeddedDatabase(path, QStringLiteral("general.sql")), path);
    executeEmbedded(path, QStringLiteral("INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('02', 'Local');"));
    // A plain path: no host, no password.
    const QString output = isqlOutput(QStringLiteral("CONNECT '%1' USER 'SYSDBA'; SELECT COM_NOMBRE FROM COMPANIA;")
                                          .arg(path));
    QVERIFY2(output.contains(QStringLiteral("Local")) && !output.contains(QStringLiteral("Statement failed")),
             qPrintable(output));
    QVERIFY(executeEmbedded(path, QStringLiteral("SELECT COMP_COD FROM COMPANIA")).contains(QStringLiteral("02")));
    } catch (const std::exception& e) {
        QFAIL(e.what());   // a fixture that cannot be built
    }
}

void TestFixture::destroyedServerLeavesNoProcess()
{
    try {
    qint64 pid = 0;
    QString folder;
    {
        // A second server in its own scope, with a port and password different from the shared
        // one.
        FirebirdServer other;
        QVERIFY(other.port() != server_->port());
        QVERIFY(other.password() != server_->password());
        pid = other.pid();
        folder = other.dataRoot();
        QVERIFY(pid > 0);
        // Signal 0 only tests that the process exists; nothing is sent.
        QCOMPARE(::kill(pid_t(pid), 0), 0);
        QVERIFY(QFileInfo::exists(folder));
    }
    errno = 0;
    // After the destructor, ESRCH shows the process is gone, and the next check shows its data
    // folder was removed too.
    QCOMPARE(::kill(pid_t(pid), 0), -1);
    QCOMPARE(errno, ESRCH);
    QVERIFY(!QFileInfo::exists(folder));
    } catch (const std::exception& e) {
        QFAIL(e.what());   // a fixture that cannot be built
    }
}

QTEST_GUILESS_MAIN(TestFixture)
#include "tst_fixture.moc"
