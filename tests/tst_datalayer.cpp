// The data components over a real Firebird server and the embedded engine.
#include "firebirdserver.h"

#include "platform/datasets.h"
#include "platform/formats.h"
#include "platform/params.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// Runs against a live server fixture built once in initTestCase. Each test then builds its own
// connection and datasets as stack objects, destroyed when the test returns, so no state is shared
// beyond the fixture rows.
class DataLayerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FirebirdServer> server;
    // These are the local paths of the data root, the general database and company "001", as the
    // fixture made them; remoteName turns such a path into the name the server is reached by.
    QString root, general, company;
    QObject owner;

    // Sets the three entries a remote connection needs. Database takes the server-side name, not
    // the local path.
    void connectTo(SqlConnection* c, const QString& localPath)
    {
        c->Params.set("Database", server->remoteName(localPath).toLatin1());
        c->Params.set("User_Name", "SYSDBA");
        c->Params.set("password", server->password().toLatin1());
    }

    // Runs f and returns the text of what it throws, so tests can assert on messages. A database
    // error comes back bare; any other Exception comes back prefixed with "other: ", which lets a
    // test tell the two kinds apart. If f throws nothing, the result is empty; other exception
    // types pass through.
    template <typename F>
    QString failureOf(F f)
    {
        try {
            f();
        } catch (const EDatabaseError& e) {
            return e.Message();
        } catch (const Exception& e) {
            return QStringLiteral("other: ") + e.Message();
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        // A fixture that cannot be built fails the test program's tests, not the program.
        try {
        server = std::make_unique<FirebirdServer>();
        root = server->dataRoot();
        general = server->createGeneral(root);
        company = server->createCompany(root, "001");
        // Branches are inserted out of id order so that ORDER BY in the tests is observable. The
        // doubled quote stores prefix A'B, which parametersAreQuotedLiterals looks up.
        server->execute(company,
                        "INSERT INTO SUCURSALES VALUES (3, 'Norte', 'Calle 1', '555');"
                        "INSERT INTO SUCURSALES VALUES (1, 'Centro', NULL, NULL);"
                        "INSERT INTO SUCURSALES VALUES (2, 'Sur', 'Av 2', NULL);"
                        "INSERT INTO PREFIJOS (TIDO_COD, PREF_PRE, PREF_ACTUAL, PREF_IVAINC) VALUES (31, 'A''B', '77', 'S');");
        // Company "002" goes in first, so reading "001" first later shows primary-key order rather
        // than insertion order.
        server->execute(general,
                        "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('002', 'Segunda');"
                        "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('001', 'Primera');");
        // "Año" stored as single bytes: 0xF1 is n with tilde in Latin-1.
        server->execute(company, QString::fromUtf8("INSERT INTO SUCURSALES VALUES (4, 'Año', NULL, NULL);"));
        // Fixed formats make the text of dates, times and decimals predictable: day-first dates,
        // 24-hour time and a comma separator.
        SystemFormats& f = SystemFormats::instance();
        f.shortDateFormat = "dd/MM/yyyy";
        f.longTimeFormat = "HH:mm:ss";
        f.decimalSeparator = ',';
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void cleanupTestCase() { server.reset(); }

    // ParamList keeps name=value lines in insertion order. set replaces an entry whose name
    // matches ignoring case, and an empty value removes the entry.
    void paramListRules()
    {
        ParamList p({"BlobSize=-1", "ServerCharSet=", "SQLDialect=3"});
        // An entry with an empty value given at construction is kept, unlike one set to empty
        // later.
        QCOMPARE(p.lines(), (QList<QByteArray>{"BlobSize=-1", "ServerCharSet=", "SQLDialect=3"}));
        p.set("Database", "x/datos/general.fdb");
        p.set("sqldialect", "1");          // replaces, name case ignored
        p.set("USER_NAME", "ana");
        p.set("user_name", "ANA");
        QCOMPARE(p.value("Database"), QByteArray("x/datos/general.fdb"));
        QCOMPARE(p.value("SQLDIALECT"), QByteArray("1"));
        QCOMPARE(p.value("User_Name"), QByteArray("ANA"));
        // Three initial lines plus Database and one User_Name make five: the two case variants of
        // the user name share one entry.
        QCOMPARE(p.count(), 5);
        p.set("User_Name", "");            // empty removes
        p.set("Password", "");             // removing a missing entry is no error
        QVERIFY(!p.contains("user_name"));
        // Removing User_Name leaves Database last, so removal does not reorder the remaining
        // lines.
        QCOMPARE(p.lines().last(), QByteArray("Database=x/datos/general.fdb"));
    }

    void connectFailuresCarryClientText_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        // Each row breaks one thing: a wrong password, port 1 where nothing listens, or a company
        // folder that does not exist. The expected text is a fragment of the client library's
        // message.
        QTest::newRow("refused") << "password" << "Your user name and password are not defined";
        QTest::newRow("no server") << "port" << "Unable to complete network request to host \"localhost\"";
        QTest::newRow("missing file") << "file" << "I/O error during \"open\" operation for file";
    }

    void connectFailuresCarryClientText()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        SqlConnection c(&owner, "DBEnvio");
        connectTo(&c, company);
        if (kind == "password") c.Params.set("password", "wrong");
        if (kind == "port") c.Params.set("Database", ("localhost/1:" + company).toLatin1());
        if (kind == "file") c.Params.set("Database", server->remoteName(root + "/datos/999/norvale.fdb").toLatin1());
        // Open must throw and leave the connection off.
        const QString message = failureOf([&] { c.Open(); });
        QVERIFY2(message.contains(expected), qPrintable(message));
        QVERIFY(!c.Connected());
    }

    void openConnectsAndCloseClosesDatasets()
    {
        SqlConnection c(&owner, "DbCia");
        Query q(&owner, "QCopia", &c);
        connectTo(&c, company);
        q.SQL.Add("select SUCU_NOMBRE from SUCURSALES order by SUCU_ID");
        // Creating the query and setting the entries does not connect.
        QVERIFY(!c.Connected());
        q.Open();                           // switches the connection on
        QVERIFY(c.Connected());
        // Four branches: the three inserted in order and the Latin-1 row.
        QCOMPARE(q.RecordCount(), 4);
        q.Open();                           // open again: nothing happens
        // Rows come ordered by SUCU_ID, so the first is id 1 "Centro" and the next is id 2 "Sur".
        QCOMPARE(q.Fields(0)->AsString(), QByteArray("Centro"));
        q.Next();
        QCOMPARE(q.Fields(0)->AsString(), QByteArray("Sur"));
        c.Close();
        // Closing the connection also closes the datasets that use it.
        QVERIFY(!q.Active());
        q.Open();                           // reconnects with the entries it holds
        QVERIFY(c.Connected());
        q.SQL.Clear();                      // replacing the statement closes the query
        QVERIFY(!q.Active());
    }

    void textFormsAndBytes_data()
    {
        QTest::addColumn<QByteArray>("expr");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint32>("asInteger");
        // text is AsString under the formats set in initTestCase; asInteger matters only for types
        // that have an integer reading.
        QTest::newRow("integer") << QByteArray("cast(-42 as integer)") << QByteArray("-42") << -42;
        QTest::newRow("bigint sum") << QByteArray("(select sum(SUCU_ID) from SUCURSALES)") << QByteArray("10") << 10;
        // 1234.50 prints with a comma and no trailing zero, and AsInteger rounds it to 1235.
        QTest::newRow("numeric") << QByteArray("cast(1234.50 as numeric(15,2))") << QByteArray("1234,5") << 1235;
        QTest::newRow("numeric whole") << QByteArray("cast(-7.00 as numeric(15,2))") << QByteArray("-7") << -7;
        // A sum over numeric stays exact, giving "0,05" rather than a float approximation; its
        // integer reading is 0.
        QTest::newRow("numeric sum") << QByteArray("sum(cast(0.05 as numeric(15,2)))") << QByteArray("0,05") << 0;
        QTest::newRow("double") << QByteArray("cast(0.25 as double precision)") << QByteArray("0,25") << 0;
        QTest::newRow("date") << QByteArray("date '2026-12-01'") << QByteArray("01/12/2026") << 0;
        QTest::newRow("time") << QByteArray("time '07:05:09'") << QByteArray("07:05:09") << 0;
        // NULL reads as empty text and as integer 0.
        QTest::newRow("null") << QByteArray("cast(null as integer)") << QByteArray("") << 0;
        // A char(3) value keeps its trailing blanks.
        QTest::newRow("fixed char") << QByteArray("cast('U' as char(3))") << QByteArray("U  ") << 0;
        // The stored 0xF1 byte comes back as the same single byte, unconverted.
        QTest::newRow("latin-1 byte") << QByteArray("(select SUCU_NOMBRE from SUCURSALES where SUCU_ID = 4)")
                                      << QByteArray("A\xf1o") << 0;
    }

    void textFormsAndBytes()
    {
        QFETCH(QByteArray, expr);
        QFETCH(QByteArray, text);
        QFETCH(qint32, asInteger);
        SqlConnection c(&owner, "DbCia");
        connectTo(&c, company);
        Query q(&owner, "QCopia", &c);
        q.SQL.Add("select " + expr + " from rdb$database");
        q.Open();
        QCOMPARE(q.Fields(0)->AsString(), text);
        // Date, time, fixed char and the Latin-1 row have no integer reading worth checking, so
        // only the other rows compare AsInteger.
        if (q.Fields(0)->DataType != FieldType::Date && q.Fields(0)->DataType != FieldType::Time
            && q.Fields(0)->DataType != FieldType::FixedChar && !text.startsWith('A'))
            QCOMPARE(q.Fields(0)->AsInteger(), asInteger);
    }

    void clientDatasetThroughProvider()
    {
        SqlConnection c(&owner, "DbCia");
        connectTo(&c, company);
        QObject form;
        Query query(&form, "TDestino", &c);
        // The client finds its provider by the name "PDestino", and both are given the same owner
        // form. poAllowCommandText lets the client's own statement replace the query's.
        Provider allowing(&form, "PDestino", &query, poAllowCommandText);
        ClientDataSet client(&form, "CDestino", "PDestino");
        client.CommandText = "SELECT SUCU_ID, SUCU_NOMBRE FROM SUCURSALES ORDER BY SUCU_ID DESC";
        client.Open();
        QCOMPARE(client.RecordCount(), 4);
        QVERIFY(!query.Active());           // the provider handed its rows over
        // Rows come in descending id order, so after Last the current row is id 1, "Centro", and
        // Eof is already true there.
        client.Last();
        QVERIFY(client.Eof());
        QCOMPARE(client.FieldByName("sucu_nombre")->AsString(), QByteArray("Centro"));
        client.First();
        // First goes back to the highest id, 4.
        QCOMPARE(client.Fields(0)->AsInteger(), 4);
        int n = 0;
        for (; !client.Eof(); client.Next()) ++n;
        QCOMPARE(n, 4);
        // Field lookup ignores case, since "sucu_nombre" is found, but an unknown name fails with
        // the dataset name in the message.
        QVERIFY(failureOf([&] { client.FieldByName("NOPE"); }).contains("CDestino: Field 'NOPE' not found"));

        // A provider without the option refuses command text.
        Table table(&form, "TAgencias", &c, "SUCURSALES");
        // This provider lacks poAllowCommandText; with no command text, the client gets the whole
        // table.
        Provider plain(&form, "PSubemp", &table);
        ClientDataSet branches(&form, "CSubemp", "PSubemp");
        branches.Open();
        QCOMPARE(branches.RecordCount(), 4);
        branches.Close();
        branches.CommandText = "select 1 from rdb$database";
        // Setting CommandText is accepted; the refusal comes at Open and leaves the dataset
        // closed.
        QVERIFY(failureOf([&] { branches.Open(); }).contains("does not allow command text"));
        QVERIFY(!branches.Active());
    }

    void declaredFields()
    {
        SqlConnection c(&owner, "DbCia");
        connectTo(&c, company);
        QObject form;
        Table t(&form, "TAgencias", &c, "SUCURSALES");
        Provider p(&form, "PSubemp", &t);
        ClientDataSet ds(&form, "CSubemp", "PSubemp");
        // The trailing true marks the field as required, which Post enforces (see
        // inMemoryEditing).
        Field id(&form, &ds, "SUCU_ID", FieldType::Integer, 0, true);
        Field nombre(&form, &ds, "SUCU_NOMBRE", FieldType::String, 20);   // another width is accepted
        // A field's object name is the dataset name followed by the field name.
        QCOMPARE(nombre.objectName(), QString("CSubempSUCU_NOMBRE"));
        ds.Open();
        // Once fields are declared, only those are fetched; other columns of the table are not
        // present.
        QCOMPARE(ds.FieldCount(), 2);       // exactly the declared fields
        QVERIFY(ds.FindField("SUCU_DIRECCION") == nullptr);
        ds.Close();

        // Declaring a field the table lacks makes the next Open fail with exactly this text.
        Field missing(&form, &ds, "SUCU_GERENTE", FieldType::String, 60);
        QCOMPARE(failureOf([&] { ds.Open(); }), QString("CSubemp: Field 'SUCU_GERENTE' not found"));
        QVERIFY(!ds.Active());
    }

    void declaredFieldTypeMismatch()
    {
        SqlConnection c(&owner, "DbCia");
        connectTo(&c, company);
        QObject form;
        Table t(&form, "TAgencias", &c, "SUCURSALES");
        Provider p(&form, "PSubemp", &t);
        ClientDataSet ds(&form, "CSubemp", "PSubemp");
        // The field is declared Integer but the column holds text, so Open fails with a type
        // mismatch.
        Field nombre(&form, &ds, "SUCU_NOMBRE", FieldType::Integer);
        QVERIFY(failureOf([&] { ds.Open(); }).contains("Type mismatch for field 'SUCU_NOMBRE'"));
    }

    // Uses a database and transaction pair instead of SqlConnection; the table starts the
    // transaction when it opens.
    void generalDatabaseTableAndTransaction()
    {
        IbDatabase db(&owner, "DbGeneral");
        IbTransaction tr(&owner, "TrGeneral", &db);
        db.DefaultTransaction = &tr;
        db.setDatabaseName(server->remoteName(general).toLatin1());
        db.Params.set("User_Name", "SYSDBA");
        db.Params.set("password", server->password().toLatin1());
        db.Open();
        // The database name cannot change while connected; the last line shows it can once closed.
        QVERIFY(failureOf([&] { db.setDatabaseName("other"); }).contains("while connected"));
        Table companias(&owner, "TCompania", &db, "COMPANIA", &tr);
        QVERIFY(!tr.Active());
        companias.Open();
        QVERIFY(tr.Active());
        QCOMPARE(companias.RecordCount(), 2);
        // With no ORDER BY, the table comes in primary-key order, so "001" is first though it was
        // inserted second.
        QCOMPARE(companias.FieldByName("COMP_COD")->AsString(), QByteArray("001"));   // primary key order
        db.Close();
        QVERIFY(!companias.Active());
        // Closing the database closes both the table and its transaction.
        QVERIFY(!tr.Active());
        db.setDatabaseName("accepted while off");
    }

    // Blobs come as their ids and are read when a field is read; a client
    // dataset holds their contents.
    void blobsReadWhenAsked()
    {
        // The logo is set for this test only and is cleared at the end so other tests see NULL.
        server->execute(general, "UPDATE COMPANIA SET COMP_LOGO = 'logo of 001' WHERE COMP_COD = '001';");
        IbDatabase db(&owner, "DbGeneral");
        IbTransaction tr(&owner, "TrGeneral", &db);
        db.DefaultTransaction = &tr;
        db.setDatabaseName(server->remoteName(general).toLatin1());
        db.Params.set("User_Name", "SYSDBA");
        db.Params.set("password", server->password().toLatin1());
        QObject form;
        Table companias(&form, "TCompania", &db, "COMPANIA", &tr);
        Field cod(&form, &companias, "COMP_COD", FieldType::String, 3);
        Field logo(&form, &companias, "COMP_LOGO", FieldType::Blob);
        companias.Open();
        QCOMPARE(logo.AsString(), QByteArray("logo of 001"));
        // valueAt reads a given row's value for a field; for a blob, its text is the contents, not
        // the id.
        QCOMPARE(companias.valueAt(0, &logo).text, QByteArray("logo of 001"));
        companias.Next();
        // The second company ("002") has no logo, so the field reads as null.
        QVERIFY(logo.IsNull());
        tr.Commit();   // read again in the transaction as it is now
        companias.First();
        QCOMPARE(logo.AsString(), QByteArray("logo of 001"));

        Provider provider(&form, "PCompania", &companias);
        ClientDataSet client(&form, "CCompania", "PCompania");
        client.Open();
        // Closing the database before reading shows that the client dataset holds the blob
        // contents, not ids it would still need to fetch.
        db.Close();
        QCOMPARE(client.FieldByName("COMP_LOGO")->AsString(), QByteArray("logo of 001"));
        server->execute(general, "UPDATE COMPANIA SET COMP_LOGO = NULL;");
    }

    void parametersAreQuotedLiterals()
    {
        SqlConnection c(&owner, "DBEnvio");
        connectTo(&c, company);
        Query q(&owner, "TFactura", &c);
        // The quoted ':ID' pair must stay literal. Only the bare :ID becomes a quoted literal with
        // its quote doubled, which matches the A'B row.
        q.SQL.Add("select PREF_ACTUAL from PREFIJOS where PREF_PRE = :ID and ':ID' = ':ID'");
        q.Params.declare("ID", FieldType::String);
        q.Params.setText("ID", "A'B");
        q.Open();
        QCOMPARE(q.RecordCount(), 1);
        QCOMPARE(q.Fields(0)->AsString(), QByteArray("77"));
    }

    void inMemoryEditing()
    {
        SqlConnection c(&owner, "DbCia");
        connectTo(&c, company);
        QObject form;
        Table t(&form, "TAgencias", &c, "SUCURSALES");
        Provider p(&form, "PSubemp", &t);
        ClientDataSet ds(&form, "CSubemp", "PSubemp");
        Field id(&form, &ds, "SUCU_ID", FieldType::Integer, 0, true);
        Field nombre(&form, &ds, "SUCU_NOMBRE", FieldType::String, 5);
        int changes = 0, inserts = 0;
        nombre.OnChange = [&](Field*) { ++changes; };
        ds.AfterInsert = [&](DataSet*) { ++inserts; };
        ds.Open();

        // Setting a field while browsing fails. Insert switches the mode and fires AfterInsert
        // once.
        QVERIFY(failureOf([&] { nombre.SetAsString("x"); }).contains("not in edit or insert mode"));
        ds.Insert();
        QCOMPARE(inserts, 1);
        nombre.SetAsString("Occidente");
        nombre.SetAsString("Occidente");    // an equal value raises the event again
        QCOMPARE(changes, 2);
        // Size 5 cuts "Occidente" to its first five bytes.
        QCOMPARE(nombre.AsString(), QByteArray("Occid"));   // cut to its size
        // A bad integer throws an Exception that is not a database error, hence the "other: "
        // prefix.
        QCOMPARE(failureOf([&] { id.SetAsString("12a"); }), QString("other: '12a' is not a valid integer value"));
        // Empty text makes the integer field NULL.
        id.SetAsString("");
        QVERIFY(id.IsNull());

        // Required field empty at Post: the error event decides.
        QCOMPARE(failureOf([&] { ds.Post(); }), QString("Field 'SUCU_ID' must have a value"));
        int events = 0;
        // With the handler choosing Abort, Post throws EAbort instead of the database error, and
        // the dataset stays in Insert.
        ds.OnPostError = [&](DataSet* d, EDatabaseError& e, DataAction& action) {
            ++events;
            QCOMPARE(d, &ds);
            QCOMPARE(e.Message(), QString("Field 'SUCU_ID' must have a value"));
            action = DataAction::Abort;
        };
        bool aborted = false;
        try {
            ds.Post();
        } catch (const EAbort&) {
            aborted = true;
        }
        QVERIFY(aborted);
        QCOMPARE(events, 1);
        QCOMPARE(ds.State(), DataSetState::Insert);
        // With the required id set, Post stores the row: 4 fetched plus 1 inserted gives 5.
        id.SetAsInteger(9);
        ds.Post();
        QCOMPARE(ds.State(), DataSetState::Browse);
        QCOMPARE(ds.RecordCount(), 5);
        ds.Cancel();

        // Cancel undoes the Clear and restores the posted "Occid".
        ds.Edit();
        nombre.Clear();
        ds.Cancel();
        QCOMPARE(nombre.AsString(), QByteArray("Occid"));
    }

    void embeddedEngineByLocalPath()
    {
        try {
        QTemporaryDir dir;
        // A plain local path with no host part opens through the embedded engine, and no password
        // entry is set.
        const QString path = createEmbeddedDatabase(dir.path() + "/datos/002/norvale.fdb", "company.sql");
        executeEmbedded(path, "INSERT INTO SUCURSALES VALUES (1, 'Local', NULL, NULL);");
        SqlConnection c(&owner, "DbCia");
        c.Params.set("Database", path.toLatin1());
        c.Params.set("User_Name", "SYSDBA");
        Query q(&owner, "QCopia", &c);
        q.SQL.Add("select SUCU_NOMBRE from SUCURSALES");
        q.Open();
        QCOMPARE(q.Fields(0)->AsString(), QByteArray("Local"));
        c.Close();
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }
};

QTEST_GUILESS_MAIN(DataLayerTest)
#include "tst_datalayer.moc"
