// Starting values of a new invoice record (id from the destination, values
// from the origin row of QCopia, prefix lookup) and the configuration lookup,
// on the real main window against origin and destination company databases.
#include "firebirdserver.h"
#include "testmain.h"

#include "app/principalkvarel.h"
#include "platform/formats.h"
#include "platform/sqltext.h"

#include <memory>

// Runs every slot against one shared server and one main window, both built once in initTestCase.
// Before each slot, init points the window's two connections at origin and destination without
// opening them. After each slot, cleanup cancels the record and closes every dataset, so each slot
// starts disconnected with no open query.
class TestFactura : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void completeInsertion();
    void prefixLookup_data();
    void prefixLookup();
    void nullSourceColumnsAndNoUser();
    void idStatementWithoutRow();
    void missingCopyColumnEndsHandler();

    void configuracion_data();
    void configuracion();
    void configuracionSeveralRows();
    void configuracionDatabaseError();

private:
    void connect(SqlConnection* connection, const QString& localPath);
    // Gives QCopia its origin row and opens CFactura on no invoice.
    void prepare(const QByteArray& copiaSql);
    qint64 currentInvoiceId(const QString& database);

    std::unique_ptr<FirebirdServer> server_;
    std::unique_ptr<Tfprincipalkvarel> w_;
    // Paths of the three company databases. The origin holds the invoices QCopia reads. The
    // destination holds prefixes, configuration and the id procedure. sinId_ is a destination
    // whose id procedure yields no row.
    QString origen_, destino_, sinId_;
    // Dialogs recorded by the observer since the last init, in the order they were shown.
    QList<Dialogs::Shown> shown_;
};

namespace {

// An origin row with the columns the handler reads, FACT_DTOFFECHA under the
// name the handler asks for.
QByteArray copia(const QByteArray& prefijo, int factId)
{
    // The cast gives whatever expression is passed as prefijo one string column type. That
    // includes the column itself, a quoted literal or NULL. Example: copia("'ZZ'", 10) reads
    // FACT_ID 10 with PREF_PRE 'ZZ' instead of FV.
    return "select cast(" + prefijo + " as varchar(10)) as PREF_PRE, FACT_FECHA, FACT_VENCE, "
           "FACT_DTOFFECHA as FACT_DTOFECHA, PTVT_ID, BODE_COD, TERC_NIT, VEND_COD from FACTURAS where FACT_ID = "
           + QByteArray::number(factId);
}

} // namespace

void TestFactura::initTestCase()
{
    // A fixture that cannot be built fails the test program's tests, not the program.
    try {
    SystemFormats& f = SystemFormats::instance();
    // These process-wide formats are set before the main window is built at the end of this
    // method.
    f.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    f.longTimeFormat = QStringLiteral("HH:mm:ss");
    f.decimalSeparator = QLatin1Char(',');

    server_ = std::make_unique<FirebirdServer>();
    const QString root = server_->dataRoot();
    origen_ = server_->createCompany(root, QStringLiteral("001"));
    destino_ = server_->createCompany(root, QStringLiteral("002"));
    sinId_ = server_->createCompany(root, QStringLiteral("003"));

    // Invoice 10 fills every column the handler copies. Invoice 11 has only its id, so
    // nullSourceColumnsAndNoUser can read all-NULL source columns.
    server_->execute(origen_, QStringLiteral(
        "INSERT INTO FACTURAS (FACT_ID, PTVT_ID, VEND_COD, TERC_NIT, FACT_NUMERO, FACT_FECHA, FACT_VENCE, "
        "FACT_IVAINC, FACT_DTOPOR, FACT_DTOMONTO, FACT_ADICIONAL, FACT_RTFTEPOR, FACT_RTIVAPOR, FACT_RTICAPOR, "
        "FACT_EXTRA, FACT_DTOFPOR, FACT_DTOFFECHA, PREF_PRE, FACT_ANULADO, FACT_TRANSMIT, BODE_COD, NUMOK, "
        "FACT_SUCURSAL, FACT_USUARIO, FACT_RECIBIDO, FACT_TOTAL) VALUES (10, 3, 7, '900123456-7', '4711', "
        "'2024-03-05', '2024-04-04', 'N', 1, 2, 3, 4, 5, 6, 7, 8, '2024-03-15', 'FV', 'S', 'S', '02', 'S', "
        "'07', 'PEDRO', 9, 1000);"
        "INSERT INTO FACTURAS (FACT_ID) VALUES (11);"));
    // FV and NC also exist under type 21 with flag X, so an X in a result would show that the type
    // 31 filter was skipped. A'B, ABCD and the empty prefix serve the quoting, cutting and NULL
    // rows of prefixLookup_data. The CONFIGURACION rows feed the configuracion slots, with two
    // rows under FACT/DOBLE/VALOR for configuracionSeveralRows.
    server_->execute(destino_, QStringLiteral(
        "INSERT INTO PREFIJOS (TIDO_COD, PREF_PRE, PREF_ACTUAL, PREF_IVAINC) VALUES (31, 'FV', '0000123456', 'S');"
        "INSERT INTO PREFIJOS (TIDO_COD, PREF_PRE, PREF_ACTUAL, PREF_IVAINC) VALUES (21, 'FV', '555', 'X');"
        "INSERT INTO PREFIJOS (TIDO_COD, PREF_PRE, PREF_ACTUAL, PREF_IVAINC) VALUES (21, 'NC', '556', 'X');"
        "INSERT INTO PREFIJOS (TIDO_COD, PREF_PRE, PREF_ACTUAL, PREF_IVAINC) VALUES (31, 'A''B', '42', 'Q');"
        "INSERT INTO PREFIJOS (TIDO_COD, PREF_PRE, PREF_ACTUAL, PREF_IVAINC) VALUES (31, 'ABCD', '77', 'C');"
        "INSERT INTO PREFIJOS (TIDO_COD, PREF_PRE, PREF_ACTUAL, PREF_IVAINC) VALUES (31, '', '88', 'E');"
        "INSERT INTO CONFIGURACION VALUES ('FACT', 'GENERAL', 'IVA', '19');"
        "INSERT INTO CONFIGURACION VALUES ('FACT', 'GENERAL', 'NULO', NULL);"
        "INSERT INTO CONFIGURACION VALUES ('FACT', 'GENERAL', 'VACIO', '');"
        "INSERT INTO CONFIGURACION VALUES ('O''M', 'CAT''X', 'PROP''Y', 'con comillas');"
        "INSERT INTO CONFIGURACION VALUES ('FACT', 'DOBLE', 'VALOR', 'primero');"
        "INSERT INTO CONFIGURACION VALUES ('FACT', 'DOBLE', 'VALOR', 'segundo');"));
    // A destination whose id procedure returns no row.
    server_->execute(sinId_, QStringLiteral(
        "SET TERM ^ ;\n"
        "ALTER PROCEDURE CAMBIE_ID_FACTURA RETURNS (FACT_ID INTEGER) AS BEGIN IF (1 = 0) THEN SUSPEND; END^\n"
        "SET TERM ; ^\n"));

    // Every dialog the window raises is appended to shown_. The lambda captures this, so
    // cleanupTestCase removes the observer when the fixture ends.
    Dialogs::setObserver([this](const Dialogs::Shown& s) { shown_.append(s); });
    w_ = std::make_unique<Tfprincipalkvarel>();
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
}

void TestFactura::cleanupTestCase()
{
    // The connections are off (cleanup): stop the server before the window goes.
    server_.reset();
    w_.reset();
    Dialogs::setObserver({});
}

void TestFactura::init()
{
    connect(w_->DbCia, origen_);
    connect(w_->DBEnvio, destino_);
    // The default destination user. Tests that change it or clear it are undone here before the
    // next slot.
    w_->usuariodestino = "VENTAS";
    shown_.clear();
}

void TestFactura::cleanup()
{
    // Cancel first drops a record left in insert state. missingCopyColumnEndsHandler, for one,
    // ends with CFactura still inserting.
    w_->CFactura->Cancel();
    w_->CFactura->Close();
    w_->QCopia->Close();
    w_->CBorrar->Close();
    w_->DbCia->Close();
    w_->DBEnvio->Close();
}

void TestFactura::connect(SqlConnection* connection, const QString& localPath)
{
    // The connection is only closed and given new parameters here. The first dataset that needs it
    // connects it, as completeInsertion checks for DBEnvio during Insert.
    connection->Close();
    // The server's own form of the path, which the client uses to reach the private server.
    connection->Params.set("Database", server_->remoteName(localPath).toLatin1());
    connection->Params.set("User_Name", "SYSDBA");
    connection->Params.set("password", server_->password().toLatin1());
}

void TestFactura::prepare(const QByteArray& copiaSql)
{
    w_->QCopia->SQL.Clear();
    w_->QCopia->SQL.Add(copiaSql);
    // QCopia must be open with its first row current before Insert, because the insert handler
    // copies its values from that row.
    w_->QCopia->Open();
    w_->CFactura->Params.setText("ID", "0");
    w_->CFactura->Open();
}

qint64 TestFactura::currentInvoiceId(const QString& database)
{
    // gen_id with step 0 reads the generator's current value without advancing it. The id the next
    // insertion draws is this value plus 1.
    return server_->query(database, QStringLiteral("select gen_id(GEN_FACTURAS, 0) from rdb$database;"))
        .trimmed().toLongLong();
}

void TestFactura::completeInsertion()
{
    prepare(copia("PREF_PRE", 10));
    // The user written to FACT_USUARIO is cut to 10 characters, so ADMINISTRADOR is expected back
    // as ADMINISTRA.
    w_->usuariodestino = "ADMINISTRADOR";   // 13 characters
    w_->estadofactura = 5;
    const qint64 id = currentInvoiceId(destino_) + 1;
    // init only set the parameters, so the destination is still closed before the insertion.
    QVERIFY(!w_->DBEnvio->Connected());

    w_->CFactura->Insert();

    QVERIFY(w_->DBEnvio->Connected());   // opening CIdfact connected it
    QCOMPARE(w_->CFactura->State(), DataSetState::Insert);
    QCOMPARE(w_->CFacturaFACT_ID->AsLargeInt(), id);
    QCOMPARE(w_->CFacturaPREF_PRE->AsString(), QByteArray("FV"));
    // The lookup found FV: its IVA flag stays, its number is overwritten.
    QCOMPARE(w_->CFacturaFACT_IVAINC->AsString(), QByteArray("S"));
    // The insertion sets the number after the lookup has run. The lookup's PREF_ACTUAL of
    // 0000123456 only reaches FACT_NUMERO when PREF_PRE is assigned again, as prefixLookup shows.
    QCOMPARE(w_->CFacturaFACT_NUMERO->AsString(), QByteArray("000001"));
    QCOMPARE(w_->CFacturaFACT_FECHA->AsDate(), QDate(2024, 3, 5));
    QCOMPARE(w_->CFacturaFACT_VENCE->AsDate(), QDate(2024, 4, 4));
    QCOMPARE(w_->CFacturaFACT_DTOFFECHA->AsDate(), QDate(2024, 3, 15));
    QCOMPARE(w_->CFacturaFACT_ANULADO->AsString(), QByteArray("N"));
    QCOMPARE(w_->CFacturaFACT_TRANSMIT->AsString(), QByteArray("N"));
    QCOMPARE(w_->CFacturaNUMOK->AsString(), QByteArray("N"));
    for (Field* amount : {w_->CFacturaFACT_DTOPOR, w_->CFacturaFACT_DTOMONTO, w_->CFacturaFACT_ADICIONAL,
                          w_->CFacturaFACT_EXTRA, w_->CFacturaFACT_RTFTEPOR, w_->CFacturaFACT_RTIVAPOR,
                          w_->CFacturaFACT_RTICAPOR, w_->CFacturaFACT_DTOFPOR, w_->CFacturaFACT_RECIBIDO}) {
        QVERIFY2(!amount->IsNull(), amount->FieldName.constData());
        QCOMPARE(amount->AsFloat(), 0.0);
    }
    QCOMPARE(w_->CFacturaFACT_USUARIO->AsString(), QByteArray("ADMINISTRA"));
    QCOMPARE(w_->CFacturaPTVT_ID->AsInteger(), 3);
    QCOMPARE(w_->CFacturaBODE_COD->AsString(), QByteArray("02"));
    QCOMPARE(w_->CFacturaTERC_NIT->AsString(), QByteArray("900123456-7"));
    // 01 is a fixed value: the origin row holds 07 in FACT_SUCURSAL and is not copied here.
    QCOMPARE(w_->CFacturaFACT_SUCURSAL->AsString(), QByteArray("01"));
    QCOMPARE(w_->CFacturaVEND_COD->AsInteger(), 7);
    // The handler resets the state set to 5 above to 0, as its last visible effect.
    QCOMPARE(w_->estadofactura, 0);

    QVERIFY(!w_->CIdfact->Active());
    QVERIFY(!w_->CBorrar->Active());
    // Both helper datasets are closed after the insertion but keep their statements, so the test
    // can read what ran.
    QCOMPARE(w_->CIdfact->CommandText, QByteArray("select * from cambie_id_factura"));
    QCOMPARE(w_->CBorrar->CommandText,
             QByteArray("select pref_actual, pref_ivainc from prefijos where tido_cod = 31 and pref_pre = 'FV'"));
    QCOMPARE(w_->QCopia->RecNo(), 1);   // QCopia is only read

    // Every insertion draws a new id.
    w_->CFactura->Cancel();
    // Each insertion opens the id procedure again, and each call returns the next value. The
    // second insertion therefore gets id + 1.
    w_->CFactura->Insert();
    QCOMPARE(w_->CFacturaFACT_ID->AsLargeInt(), id + 1);
}

void TestFactura::prefixLookup_data()
{
    QTest::addColumn<QByteArray>("origen");     // SQL expression of QCopia's PREF_PRE
    QTest::addColumn<QByteArray>("prefijo");    // PREF_PRE after the insertion
    QTest::addColumn<QByteArray>("literal");    // the lookup's quoted prefix
    QTest::addColumn<QByteArray>("ivainc");     // FACT_IVAINC after the insertion
    // Assigning again runs the lookup and takes the number from PREF_ACTUAL, as far as it fits.
    QTest::addColumn<QByteArray>("numero");     // FACT_NUMERO after assigning PREF_PRE again

    // The single quote inside A'B is doubled when the lookup quotes the prefix.
    QTest::newRow("quote doubled") << QByteArray("'A''B'") << QByteArray("A'B") << QByteArray("'A''B'")
                                   << QByteArray("Q") << QByteArray("42");
    // A NULL prefix becomes an empty string, so the lookup matches the row stored with '' and gets
    // E and 88.
    QTest::newRow("NULL compares with ''") << QByteArray("NULL") << QByteArray("") << QByteArray("''")
                                           << QByteArray("E") << QByteArray("88");
    QTest::newRow("empty compares with ''") << QByteArray("''") << QByteArray("") << QByteArray("''")
                                            << QByteArray("E") << QByteArray("88");
    // PREF_PRE holds four characters. ABCDEF is cut to ABCD before the lookup quotes it and finds
    // C and 77.
    QTest::newRow("longer than 4 cut") << QByteArray("'ABCDEF'") << QByteArray("ABCD") << QByteArray("'ABCD'")
                                       << QByteArray("C") << QByteArray("77");
    // PREF_ACTUAL 0000123456 has 10 characters. Only its first 8, 00001234, reach FACT_NUMERO.
    QTest::newRow("number cut to 8") << QByteArray("'FV'") << QByteArray("FV") << QByteArray("'FV'")
                                     << QByteArray("S") << QByteArray("00001234");
    // No PREFIJOS row matches ZZ, so the lookup assigns nothing. FACT_IVAINC stays empty and the
    // number keeps 000001.
    QTest::newRow("unknown assigns nothing") << QByteArray("'ZZ'") << QByteArray("ZZ") << QByteArray("'ZZ'")
                                             << QByteArray("") << QByteArray("000001");
    // NC exists only under type 21, and the lookup filters on type 31, so it behaves like an
    // unknown prefix.
    QTest::newRow("other type only") << QByteArray("'NC'") << QByteArray("NC") << QByteArray("'NC'")
                                     << QByteArray("") << QByteArray("000001");
}

void TestFactura::prefixLookup()
{
    QFETCH(QByteArray, origen);
    QFETCH(QByteArray, prefijo);
    QFETCH(QByteArray, literal);
    QFETCH(QByteArray, ivainc);
    QFETCH(QByteArray, numero);
    const QByteArray statement =
        "select pref_actual, pref_ivainc from prefijos where tido_cod = 31 and pref_pre = " + literal;
    prepare(copia(origen, 10));

    w_->CFactura->Insert();
    QCOMPARE(w_->CFacturaPREF_PRE->AsString(), prefijo);
    QCOMPARE(w_->CBorrar->CommandText, statement);
    QCOMPARE(w_->CFacturaFACT_IVAINC->AsString(), ivainc);
    // Right after insertion the number is 000001 in every row, whatever the lookup found.
    QCOMPARE(w_->CFacturaFACT_NUMERO->AsString(), QByteArray("000001"));

    // Assigning the value it already holds runs the lookup again.
    w_->CBorrar->CommandText.clear();
    // Assigning the value it already holds still fires the lookup. The cleared CommandText is
    // refilled with the same statement.
    w_->CFacturaPREF_PRE->SetAsString(w_->CFacturaPREF_PRE->AsString());
    QCOMPARE(w_->CBorrar->CommandText, statement);
    QCOMPARE(w_->CFacturaFACT_NUMERO->AsString(), numero);
    QCOMPARE(w_->CFacturaFACT_IVAINC->AsString(), ivainc);
    QVERIFY(!w_->CBorrar->Active());
}

void TestFactura::nullSourceColumnsAndNoUser()
{
    // FACT_ID 11 has only its id, so every column the handler copies from QCopia is NULL.
    prepare(copia("PREF_PRE", 11));   // every column but the id is NULL
    w_->usuariodestino.clear();        // a start from the command line
    w_->CFactura->Insert();

    for (Field* f : {w_->CFacturaFACT_FECHA, w_->CFacturaFACT_VENCE, w_->CFacturaFACT_DTOFFECHA,
                     w_->CFacturaPTVT_ID, w_->CFacturaVEND_COD})
        QVERIFY2(f->IsNull(), f->FieldName.constData());
    QCOMPARE(w_->CFacturaTERC_NIT->AsString(), QByteArray());
    QCOMPARE(w_->CFacturaBODE_COD->AsString(), QByteArray());
    QCOMPARE(w_->CFacturaFACT_USUARIO->AsString(), QByteArray());
    QVERIFY(!w_->CFacturaFACT_ID->IsNull());
    // The fixed starting values are set even when every copied value is NULL.
    QCOMPARE(w_->CFacturaFACT_NUMERO->AsString(), QByteArray("000001"));
    QCOMPARE(w_->CFacturaFACT_SUCURSAL->AsString(), QByteArray("01"));
    QCOMPARE(w_->CFacturaFACT_ANULADO->AsString() + w_->CFacturaFACT_TRANSMIT->AsString()
                 + w_->CFacturaNUMOK->AsString(),
             QByteArray("NNN"));
    QCOMPARE(w_->CFacturaFACT_RECIBIDO->AsFloat(), 0.0);
}

void TestFactura::idStatementWithoutRow()
{
    // The destination is switched to the database whose id procedure returns no row, and this slot
    // only. The next init restores destino_.
    connect(w_->DBEnvio, sinId_);
    prepare(copia("PREF_PRE", 10));
    w_->CFactura->Insert();
    // The empty result leaves FACT_ID NULL instead of raising an error.
    QVERIFY(w_->CFacturaFACT_ID->IsNull());
    // The handler goes on: the rest of the record is filled.
    QCOMPARE(w_->CFacturaFACT_NUMERO->AsString(), QByteArray("000001"));
    QCOMPARE(w_->CFacturaVEND_COD->AsInteger(), 7);
    QCOMPARE(w_->estadofactura, 0);
}

void TestFactura::missingCopyColumnEndsHandler()
{
    // FACTURAS itself has FACT_DTOFFECHA, not the FACT_DTOFECHA the handler reads.
    prepare("select * from FACTURAS where FACT_ID = 10");
    // The state is set to 5 so that an untouched 5 afterwards shows the final reset never ran.
    w_->estadofactura = 5;
    QString message;
    try {
        w_->CFactura->Insert();
    } catch (const EDatabaseError& e) {
        message = e.Message();
    }
    // The error names the dataset and the missing field. Its message is the only thing this slot
    // keeps from the exception.
    QCOMPARE(message, QStringLiteral("QCopia: Field 'FACT_DTOFECHA' not found"));
    // The exception leaves CFactura inserting, with the partly filled record.
    QCOMPARE(w_->CFactura->State(), DataSetState::Insert);
    // Steps before the failing one keep their values, later ones never ran.
    QVERIFY(!w_->CFacturaFACT_ID->IsNull());
    QCOMPARE(w_->CFacturaPREF_PRE->AsString(), QByteArray("FV"));
    QCOMPARE(w_->CFacturaFACT_NUMERO->AsString(), QByteArray("000001"));
    QCOMPARE(w_->CFacturaFACT_VENCE->AsDate(), QDate(2024, 4, 4));
    // FACT_VENCE is filled before the failing copy, while FACT_DTOFFECHA, FACT_ANULADO and
    // FACT_SUCURSAL come after it and stay NULL.
    QVERIFY(w_->CFacturaFACT_DTOFFECHA->IsNull());
    QVERIFY(w_->CFacturaFACT_ANULADO->IsNull());
    QVERIFY(w_->CFacturaFACT_SUCURSAL->IsNull());
    QCOMPARE(w_->estadofactura, 5);
}

void TestFactura::configuracion_data()
{
    QTest::addColumn<QByteArray>("modulo");
    QTest::addColumn<QByteArray>("categoria");
    QTest::addColumn<QByteArray>("propiedad");
    QTest::addColumn<QByteArray>("valor");
    QTest::addColumn<QString>("mensaje");   // empty: no box

    // A missing key shows this text followed by the property name alone, not the module or
    // category.
    const QString falta = QString::fromUtf8("No se encontró la configuración ");
    QTest::newRow("found") << QByteArray("FACT") << QByteArray("GENERAL") << QByteArray("IVA")
                           << QByteArray("19") << QString();
    // NULL and empty values both come back as an empty array without a box. Only the missing rows
    // below raise the error.
    QTest::newRow("NULL value") << QByteArray("FACT") << QByteArray("GENERAL") << QByteArray("NULO")
                                << QByteArray() << QString();
    QTest::newRow("empty value") << QByteArray("FACT") << QByteArray("GENERAL") << QByteArray("VACIO")
                                 << QByteArray() << QString();
    QTest::newRow("missing") << QByteArray("FACT") << QByteArray("GENERAL") << QByteArray("FALTA")
                             << QByteArray() << falta + "FALTA";
    // The lookup compares letter case exactly, so fact finds no row although FACT/GENERAL/IVA
    // exists.
    QTest::newRow("letter case kept") << QByteArray("fact") << QByteArray("GENERAL") << QByteArray("IVA")
                                      << QByteArray() << falta + "IVA";
    QTest::newRow("quotes found") << QByteArray("O'M") << QByteArray("CAT'X") << QByteArray("PROP'Y")
                                  << QByteArray("con comillas") << QString();
    QTest::newRow("quotes missing") << QByteArray("O'M") << QByteArray("CAT'X") << QByteArray("PROP'Z")
                                    << QByteArray() << falta + "PROP'Z";
    // With an empty property, the message is the prefix alone.
    QTest::newRow("missing, empty property") << QByteArray("FACT") << QByteArray("GENERAL") << QByteArray()
                                             << QByteArray() << falta;
}

void TestFactura::configuracion()
{
    QFETCH(QByteArray, modulo);
    QFETCH(QByteArray, categoria);
    QFETCH(QByteArray, propiedad);
    QFETCH(QByteArray, valor);
    QFETCH(QString, mensaje);

    QCOMPARE(w_->configuracion(modulo, categoria, propiedad), valor);
    if (mensaje.isEmpty()) {
        QVERIFY(shown_.isEmpty());
    } else {
        QCOMPARE(shown_.size(), 1);
        QCOMPARE(shown_[0].kind, Dialogs::Error);
        QCOMPARE(shown_[0].text, mensaje);
    }
    // configuracion leaves CBorrar open on its result, whether a row was found or not.
    QVERIFY(w_->CBorrar->Active());   // left open on its result
    // Each key is quoted through quotedLiteral, so the statement the test expects doubles the
    // quotes in O'M and the other quoted keys.
    QCOMPARE(w_->CBorrar->CommandText,
             "select conf_valor from configuracion where conf_modulo = " + quotedLiteral(modulo)
                 + " and conf_categoria = " + quotedLiteral(categoria) + " and conf_propiedad = "
                 + quotedLiteral(propiedad));
}

void TestFactura::configuracionSeveralRows()
{
    try {
    // Which of the two rows a plain select returns first is not fixed. The engine is asked
    // directly, keeping only the first non-empty output line.
    const QString first = server_->query(destino_, QStringLiteral(
        "select conf_valor from configuracion where conf_modulo = 'FACT' and conf_categoria = 'DOBLE' "
        "and conf_propiedad = 'VALOR';")).section(QLatin1Char('\n'), 0, 0, QString::SectionSkipEmpty).trimmed();
    QVERIFY(first == QLatin1String("primero") || first == QLatin1String("segundo"));
    // configuracion must return the same first row, with no dialog about the duplicate.
    QCOMPARE(w_->configuracion("FACT", "DOBLE", "VALOR"), first.toLatin1());
    QVERIFY(shown_.isEmpty());
    } catch (const std::exception& e) {
        QFAIL(e.what());   // a fixture that cannot be built
    }
}

void TestFactura::configuracionDatabaseError()
{
    // The connection is closed after init, so the next query connects with this wrong password.
    w_->DBEnvio->Params.set("password", "wrong");
    // The connection error propagates as EDatabaseError instead of being turned into a not-found
    // message box.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, w_->configuracion("FACT", "GENERAL", "IVA"));
    QVERIFY(shown_.isEmpty());
}

TESSOMAR_TEST_MAIN(TestFactura)
#include "tst_factura.moc"
