// The program's interactive start end to end: the main window's first
// activation shows the access dialog; a login against the origin server and
// a destination on another root of the test server, then a company, a
// destination code and "Enviar" give the report. Ending the dialog without
// a login ends the program (each such ending runs in a process of its own,
// since it terminates the application).
#include "access/ctrlaccesokvarel.h"
#include "app/principalkvarel.h"
#include "appfolder.h"
#include "firebirdserver.h"
#include "platform/formats.h"
#include "scrambler/utilcodif.h"
#include "testmain.h"

#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace {

const char kChildVariable[] = "TESSOMAR_ACCESS_ENDING";

// Runs `act` on the access dialog once the main window's first activation
// has shown it and it has put the focus in Tusua.
void whenDialogShown(QObject* context, std::function<void(Tfaccesokvarel*)> act)
{
    auto* poll = new QTimer(context);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, context, [poll, act] {
        Tfaccesokvarel* d = faccesokvarel;
        if (!d || !d->isVisible() || !d->Tusua->hasFocus()) return;
        poll->deleteLater();
        poll->stop();
        act(d);
    });
    poll->start();
}

} // namespace

class TstAccessFlow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void loginThenRunReachesDestination();
    void nonAsciiFolderAndPassword_data();
    void nonAsciiFolderAndPassword();
    void endingsWithoutLogin_data();
    void endingsWithoutLogin();
    void childEnding();

private:
    bool isChild() const { return qEnvironmentVariableIsSet(kChildVariable); }

    std::unique_ptr<FirebirdServer> server_;
    QTemporaryDir dir_;
    std::unique_ptr<TestAppFolder> app_;
    QList<QByteArray> servers_;
    QString accented_;   // a server entry whose folder is "Compañía Río"
    QList<Dialogs::Shown> shown_;
};

void TstAccessFlow::initTestCase()
{
    // A fixture that cannot be built fails the test program's tests, not the program.
    try {
    Dialogs::setObserver([this](const Dialogs::Shown& s) { shown_.append(s); });
    setCommandLine({});
    if (isChild()) {
        // The parent's application folder, named by the inherited registry file.
        return;
    }
    QVERIFY(dir_.isValid());
    server_ = std::make_unique<FirebirdServer>();
    const QString today = QDate::currentDate().toString(Qt::ISODate);

    const QString origin = server_->dataRoot();
    server_->execute(server_->createGeneral(origin), QStringLiteral(
        "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('001', 'Comercial Origen');"
        "INSERT INTO USUARIO (USUA_COD, USUA_NOMBRE) VALUES ('SYSDBA', 'Administrador');"));
    server_->execute(server_->createCompany(origin, QStringLiteral("001")), QStringLiteral(
        "INSERT INTO SUCURSALES (SUCU_ID, SUCU_NOMBRE) VALUES (1, 'Principal');"
        "INSERT INTO FACTURAS_COMPRA (FACO_ID, PREF_PRE, FACO_NUMERO, FACO_FECHA, FACO_TOTAL)"
        "  VALUES (10, 'FC01', '000123', '%1', 150.25);"
        "INSERT INTO FACTURAS_COMPRA (FACO_ID, PREF_PRE, FACO_NUMERO, FACO_FECHA, FACO_TOTAL)"
        "  VALUES (11, 'FC01', '000124', '%1', 99.90);"
        "INSERT INTO FACTURAS_COMPRA (FACO_ID, PREF_PRE, FACO_NUMERO, FACO_FECHA, FACO_TOTAL)"
        "  VALUES (12, 'FC01', '000125', '%1', 5);"
        "INSERT INTO AUDITORIA (AUDI_ID, AUDI_FECHA, AUDI_HORA, TIDO_COD, AUDI_IDDOC, AUDI_OPER, AUDI_COD)"
        "  VALUES (1, '%1', '10:00', 21, 10, 'I', 'FC01000123');"
        "INSERT INTO AUDITORIA (AUDI_ID, AUDI_FECHA, AUDI_HORA, TIDO_COD, AUDI_IDDOC, AUDI_OPER, AUDI_COD)"
        "  VALUES (2, '%1', '11:00', 21, 11, 'U', 'FC01000124');"
        "INSERT INTO AUDITORIA (AUDI_ID, AUDI_FECHA, AUDI_HORA, TIDO_COD, AUDI_IDDOC, AUDI_OPER, AUDI_COD)"
        "  VALUES (3, '%1', '12:00', 21, 12, 'D', 'FC01000125');"
        "INSERT INTO AUDITORIA (AUDI_ID, AUDI_FECHA, AUDI_HORA, TIDO_COD, AUDI_IDDOC, AUDI_OPER, AUDI_COD)"
        "  VALUES (4, '%1', '13:00', 31, 10, 'I', 'FC01000123');").arg(today));

    // The destination: another root, read by a user of its own.
    const QString destination = dir_.filePath(QStringLiteral("destino"));
    server_->execute(server_->createCompany(destination, QStringLiteral("002")), QStringLiteral(
        "INSERT INTO FACTURAS_COMPRA (FACO_ID, PREF_PRE, FACO_NUMERO, FACO_FECHA, FACO_TOTAL)"
        "  VALUES (77, 'FC01', '000123', '%1', 150.20);"
        "CREATE USER DESTINO PASSWORD 'Clave.Dest';"
        "GRANT SELECT ON FACTURAS_COMPRA TO USER DESTINO;").arg(today));

    app_ = std::make_unique<TestAppFolder>(dir_.filePath(QStringLiteral("app")));
    servers_ = {server_->serverEntry(origin).toLatin1(), server_->serverEntry(destination).toLatin1()};
    app_->writeFile(QStringLiteral("SERVIDORES.cfg"), servers_.join("\r\n") + "\r\n");

    // A root in the folder "Compañía Río", read by a user whose password is
    // "contraseña". The fixture names databases in Latin-1, so they are made
    // in an ASCII folder that is then renamed.
    const QString made = dir_.filePath(QStringLiteral("compania"));
    const QString general = server_->createGeneral(made);
    server_->execute(general, QStringLiteral(
        "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('001', 'Comercial Origen');"
        "INSERT INTO USUARIO (USUA_COD, USUA_NOMBRE) VALUES ('RIO', 'Usuario Rio');"
        "GRANT SELECT ON COMPANIA TO USER RIO;"
        "GRANT SELECT ON USUARIO TO USER RIO;"));
    // The password must be stored from UTF-8 text: the user is made over a
    // UTF8 connection (the fixture sends its SQL as Latin-1 bytes, so the
    // UTF-8 bytes go as the characters that stand for them).
    const QString userMade = isqlOutput(QStringLiteral(
        "SET NAMES UTF8;\nCONNECT '%1' USER 'SYSDBA' PASSWORD '%2';\nCREATE USER RIO PASSWORD '%3';\nCOMMIT;\n")
        .arg(server_->remoteName(general), server_->password(),
             QString::fromLatin1(QString::fromUtf8("contraseña").toUtf8())));
    QVERIFY2(userMade.trimmed().isEmpty(), qPrintable(userMade));
    server_->execute(server_->createCompany(made, QStringLiteral("001")), QStringLiteral(
        "INSERT INTO SUCURSALES (SUCU_ID, SUCU_NOMBRE) VALUES (1, 'Principal');"
        "GRANT SELECT ON SUCURSALES TO USER RIO;"));
    const QString accentedFolder = dir_.filePath(QString::fromUtf8("Compañía Río"));
    QVERIFY(QDir().rename(made, accentedFolder));
    accented_ = server_->serverEntry(accentedFolder);
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
}

void TstAccessFlow::nonAsciiFolderAndPassword_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("typed") << "typed";
    QTest::newRow("listed, UTF-8") << "utf8";
    QTest::newRow("listed, UTF-8 with byte-order mark") << "bom";
    QTest::newRow("listed, code page 1252") << "1252";
}

// A folder and a password with letters outside ASCII reach the server as
// typed or listed, whatever the server list file's encoding.
void TstAccessFlow::nonAsciiFolderAndPassword()
{
    QFETCH(QString, how);
    const QString password = QString::fromUtf8("contraseña");
    QByteArray list = QByteArray("otro\r\n");
    if (how == "utf8") list = accented_.toUtf8() + "\r\n";
    if (how == "bom") list = "\xEF\xBB\xBF" + accented_.toUtf8() + "\r\n";
    if (how == "1252") list = accented_.toLatin1() + "\r\n";
    app_->writeFile(QStringLiteral("SERVIDORES.cfg"), list);
    auto* w = new Tfprincipalkvarel;
    Application::instance()->MainForm = w;

    QString listed;
    whenDialogShown(this, [&](Tfaccesokvarel* d) {
        listed = d->Servidor->currentText();
        if (how == "typed") {
            d->Servidor->setFocus();
            retypeText(d, accented_);
        }
        d->Tusua->setFocus();
        typeText(d, QStringLiteral("rio"));
        d->TClave->setFocus();
        typeText(d, password);
        pressKey(d, Qt::Key_F2);
        // A refused login leaves the dialog up: it is ended as a login
        // would end it, so that the failure is reported below.
        if (!shown_.isEmpty()) d->setModalResult(mrOk);
    });
    w->show();
    QTRY_VERIFY(!listed.isEmpty());
    QTRY_VERIFY(faccesokvarel == nullptr || !shown_.isEmpty());
    app_->writeFile(QStringLiteral("SERVIDORES.cfg"), servers_.join("\r\n") + "\r\n");
    QVERIFY2(shown_.isEmpty(), qPrintable(shown_.value(0).text));
    if (how != "typed") QCOMPARE(listed, accented_);
    QCOMPARE(w->servidororigen, accented_.toUtf8());
    QCOMPARE(Decodificar(w->claveorigen), password.toUtf8());
    QCOMPARE(w->SerOri1->text(), accented_);
    QTRY_VERIFY(w->TCompania->Active());

    // The company database's name: the entry's UTF-8 and the code's bytes.
    w->LCiaOri->pickRow(0);
    QVERIFY2(shown_.isEmpty(), qPrintable(shown_.value(0).text));
    QVERIFY(w->DbCia->Connected());
    QCOMPARE(w->DbCia->Params.value("Database"), accented_.toUtf8() + "/datos/001/norvale.fdb");
    QCOMPARE(w->CboAgencia->itemText(1), QStringLiteral("Principal"));

    Application::instance()->MainForm = nullptr;
    delete w;
}

void TstAccessFlow::cleanupTestCase()
{
    server_.reset();
}

void TstAccessFlow::loginThenRunReachesDestination()
{
    const QByteArray password = server_->password().toLatin1();
    auto* w = new Tfprincipalkvarel;
    Application::instance()->MainForm = w;

    bool loggedIn = false;
    whenDialogShown(this, [&](Tfaccesokvarel* d) {
        typeText(d, QStringLiteral("sysdba"));
        pressKey(d, Qt::Key_Return);
        typeText(d, QString::fromLatin1(password));
        pressKey(d, Qt::Key_Return);
        pressKey(d, Qt::Key_Down);   // the destination root, second in the list
        pressKey(d, Qt::Key_Return);
        typeText(d, QStringLiteral("destino"));
        pressKey(d, Qt::Key_Return);
        typeText(d, QStringLiteral("Clave.Dest"));
        pressKey(d, Qt::Key_F2);
        loggedIn = true;
    });
    w->show();
    QTRY_VERIFY(loggedIn);
    QTRY_VERIFY(faccesokvarel == nullptr);   // closed and freed itself
    QVERIFY2(shown_.isEmpty(), shown_.isEmpty() ? "" : qPrintable(shown_.first().text));

    // The main window took over the six values and listed the companies.
    QCOMPARE(w->usuarioorigen, QByteArray("SYSDBA"));
    QCOMPARE(Decodificar(w->claveorigen), password);
    QCOMPARE(w->servidororigen, servers_.at(0));
    QCOMPARE(w->servidordestino, servers_.at(1));
    QCOMPARE(w->usuariodestino, QByteArray("DESTINO"));
    QCOMPARE(w->clavedestino, QByteArray("Clave.Dest"));
    QCOMPARE(w->SerOri1->Text(), servers_.at(0));
    QTRY_VERIFY(w->TCompania->Active());

    // Company, destination code, "Enviar".
    w->LCiaOri->pickRow(0);
    QCOMPARE(w->LCiaOri->KeyValue(), QByteArray("001"));
    QVERIFY(w->DbCia->Connected());
    QCOMPARE(w->DbCia->Params.value("password"), password);   // unscrambled for the company
    QCOMPARE(w->CboAgencia->itemText(1), QStringLiteral("Principal"));
    w->CiaDes->setFocus();
    typeText(w, QStringLiteral("002"));
    QCOMPARE(w->NroOp->text(), QStringLiteral("21"));
    QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);

    const SystemFormats& f = SystemFormats::instance();
    const QByteArray date = f.dateText(QDate::currentDate());
    QCOMPARE(app_->lines(QStringLiteral("comparacion21.txt")),
             (QList<QByteArray>{"FC01000123," + date + ',' + f.decimalText(15025, 2) + ',' + f.decimalText(15020, 2),
                                "FC01000124," + date + ',' + f.decimalText(9990, 2) + ",No encontrado"}));
    QCOMPARE(w->DBEnvio->Params.value("Database"), servers_.at(1) + "/datos/002/norvale.fdb");
    QCOMPARE(w->DBEnvio->Params.value("User_Name"), QByteArray("DESTINO"));
    QCOMPARE(w->DBEnvio->Params.value("password"), QByteArray("Clave.Dest"));
    QVERIFY(!app_->exists(QStringLiteral("errorenvio.txt")));
    QVERIFY(!app_->exists(QStringLiteral("ERRORES.TXT")));
    QVERIFY(shown_.isEmpty());
    QVERIFY(!Application::instance()->Terminated());

    Application::instance()->MainForm = nullptr;
    delete w;
}

void TstAccessFlow::endingsWithoutLogin_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("Esc") << "esc";
    QTest::newRow("ESC: &Salir") << "salir";
    QTest::newRow("Alt+S") << "alt-s";
    QTest::newRow("title bar") << "close";
}

void TstAccessFlow::endingsWithoutLogin()
{
    QFETCH(QString, ending);
    app_->removeFile(QStringLiteral("comparacion21.txt"));
    app_->removeFile(QStringLiteral("errorenvio.txt"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), ending);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childEnding")});
    QVERIFY(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("PASS   : TstAccessFlow::childEnding()")), qPrintable(output));
}

// Started by endingsWithoutLogin: the program's start in dialog mode, the
// dialog ended as the variable says, then the message loop.
void TstAccessFlow::childEnding()
{
    if (!isChild()) QSKIP("runs in a process started by endingsWithoutLogin");
    const QString ending = qEnvironmentVariable(kChildVariable);
    auto* w = new Tfprincipalkvarel;
    Application::instance()->MainForm = w;

    QPointer<Tfaccesokvarel> dialog;
    bool acted = false;
    whenDialogShown(this, [&](Tfaccesokvarel* d) {
        dialog = d;
        acted = true;
        typeText(d, QStringLiteral("sysdba"));
        if (ending == QLatin1String("esc"))
            pressKey(d, Qt::Key_Escape);
        else if (ending == QLatin1String("salir"))
            QTest::mouseClick(d->SpeedButton2, Qt::LeftButton);
        else if (ending == QLatin1String("alt-s"))
            pressKey(d, Qt::Key_S, Qt::AltModifier);
        else
            d->close();
    });
    QTimer::singleShot(30000, qApp, [] { QCoreApplication::exit(3); });
    w->show();
    QCOMPARE(QApplication::exec(), 0);   // the message loop ends

    QVERIFY(acted);
    QVERIFY(dialog.isNull() || !dialog->isVisible());
    QVERIFY(Application::instance()->Terminated());
    QVERIFY(w->usuarioorigen.isEmpty() && w->servidororigen.isEmpty() && w->servidordestino.isEmpty());
    QCOMPARE(w->SerOri1->Text(), QByteArray());
    QVERIFY(!w->DbGeneral->Connected());
    QVERIFY(!w->TCompania->Active());
    QVERIFY(shown_.isEmpty());
    const QString folder = w->diraplicacion();
    QVERIFY(!QFile::exists(folder + QStringLiteral("/comparacion21.txt")));
    QVERIFY(!QFile::exists(folder + QStringLiteral("/errorenvio.txt")));
}

TESSOMAR_TEST_MAIN(TstAccessFlow)
#include "tst_accessflow.moc"
