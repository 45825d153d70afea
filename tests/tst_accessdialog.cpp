// The access dialog against the real server: its set-up from the server
// list file, the keys, the login with both credential sets and its failures.
#include "access/ctrlaccesokvarel.h"
#include "app/principalkvarel.h"
#include "appfolder.h"
#include "firebirdserver.h"
#include "scrambler/utilcodif.h"
#include "testmain.h"

#include <QPointer>
#include <QTemporaryDir>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Values the six credential fields hold before an attempt.
const QByteArray kBefore = "ANTES";

// The order is origin user, origin password, origin server, destination server, destination user,
// destination password; tests compare the list with six copies of kBefore to prove that an attempt
// wrote none of them.
QList<QByteArray> credentials(const Tfprincipalkvarel* w)
{
    return {w->usuarioorigen, w->claveorigen, w->servidororigen,
            w->servidordestino, w->usuariodestino, w->clavedestino};
}

// Collects the item texts in index order, so duplicate and empty entries appear just as the box
// holds them.
QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

} // namespace

// One server serves every test: initTestCase builds the databases, the server list file and the
// main window once; init resets the main window before each test; cleanup frees any dialog left
// and checks the application was not terminated.
class TstAccessDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void formDefinition();
    void serverListFillsBothBoxes_data();
    void serverListFillsBothBoxes();
    void focusOrder_data();
    void focusOrder();
    void modifiersDisableF2AndEsc_data();
    void modifiersDisableF2AndEsc();
    void loginWritesSixFields_data();
    void loginWritesSixFields();
    void failedLoginKeepsDialogOpen_data();
    void failedLoginKeepsDialogOpen();
    void failedThenCorrectedAttempt();
    void failedUserQueryAfterConnect();
    void buttonsLogInWithoutTakingFocus();
    void modalResults();

private:
    Tfaccesokvarel* openDialog();
    QString entry(int index) const { return QString::fromLatin1(servers_.at(index)); }
    QByteArray passwordFor(const QString& user) const;

    std::unique_ptr<FirebirdServer> server_;
    QTemporaryDir dir_;
    std::unique_ptr<TestAppFolder> app_;
    QList<QByteArray> servers_;       // the entries of SERVIDORES.cfg
    QString withoutUsers_;            // root of a general database without table usuario
    // Its port gives the server entry in the failing-login row that has no server behind it.
    std::unique_ptr<ClosedPort> closed_;
    // Owned here through a raw pointer and deleted in cleanupTestCase; initTestCase checks that
    // the global fprincipalkvarel points at it.
    Tfprincipalkvarel* main_ = nullptr;
    // A QPointer, so the tests can see the dialog free itself: it turns null once the dialog is
    // deleted.
    QPointer<Tfaccesokvarel> dialog_;
    QList<Dialogs::Shown> shown_;
};

void TstAccessDialog::initTestCase()
{
    // A fixture that cannot be built fails the test program's tests, not the program.
    try {
    QVERIFY(dir_.isValid());
    server_ = std::make_unique<FirebirdServer>();
    const QString root = server_->dataRoot();
    const QString general = server_->createGeneral(root);
    // SYSDBA and a user code containing a quote are both in USUARIO; the quoted user is also a
    // server user with password Clave1 (see passwordFor) and may read USUARIO, which checks the
    // quote escaping in the user query.
    server_->execute(general, QStringLiteral(
        "INSERT INTO USUARIO (USUA_COD, USUA_NOMBRE) VALUES ('SYSDBA', 'Administrador');"
        "INSERT INTO USUARIO (USUA_COD, USUA_NOMBRE) VALUES ('O''BRIEN', 'Pat O''Brien');"
        "CREATE USER \"O'BRIEN\" PASSWORD 'Clave1';"
        "GRANT SELECT ON USUARIO TO USER \"O'BRIEN\";"));
    // A second general database whose USUARIO table is dropped, so the connection succeeds but the
    // user query fails.
    withoutUsers_ = dir_.filePath(QStringLiteral("sinusuarios"));
    const QString other = server_->createGeneral(withoutUsers_);
    server_->execute(other, QStringLiteral("DROP TABLE USUARIO;"));

    closed_ = std::make_unique<ClosedPort>();

    app_ = std::make_unique<TestAppFolder>(dir_.filePath(QStringLiteral("app")));
    // Tests address these by index: 0 is the working general database, 1 a plain text entry, 2 the
    // database without USUARIO.
    servers_ = {server_->serverEntry(root).toLatin1(), "servidor/destino",
                server_->serverEntry(withoutUsers_).toLatin1()};
    // CR LF separated with a trailing break, the form that serverListFillsBothBoxes shows yields
    // one item per line.
    app_->writeFile(QStringLiteral("SERVIDORES.cfg"), servers_.join("\r\n") + "\r\n");

    Dialogs::setObserver([this](const Dialogs::Shown& s) { shown_.append(s); });
    main_ = new Tfprincipalkvarel;
    QCOMPARE(fprincipalkvarel, main_);
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
}

void TstAccessDialog::cleanupTestCase()
{
    delete main_;
    closed_.reset();
    server_.reset();
}

void TstAccessDialog::init()
{
    // Each test starts with the general database closed and a sentinel name, so a test can tell
    // whether an attempt reached it.
    main_->DbGeneral->Close();
    main_->DbGeneral->setDatabaseName("sin/cambio");
    // Every credential field starts as kBefore, which lets a test prove that a failed attempt
    // wrote nothing.
    main_->usuarioorigen = main_->claveorigen = main_->servidororigen = kBefore;
    main_->servidordestino = main_->usuariodestino = main_->clavedestino = kBefore;
    // The error log is removed so each test counts only its own lines.
    app_->removeFile(QStringLiteral("ERRORES.TXT"));
    shown_.clear();
}

void TstAccessDialog::cleanup()
{
    // Deleting a null pointer does nothing, so this also covers tests in which the dialog already
    // freed itself.
    delete dialog_.data();
    // Lets pending events, deferred deletions among them, run before the check and the next test.
    QTest::qWait(0);
    // A key or failure that terminated the application would fail the test here.
    QVERIFY(!Application::instance()->Terminated());
}

// A dialog as the main window makes it, shown and active, focus in Tusua.
Tfaccesokvarel* TstAccessDialog::openDialog()
{
    // Created through the global, as the main window does, and tracked by dialog_.
    faccesokvarel = new Tfaccesokvarel(main_);
    dialog_ = faccesokvarel;
    dialog_->show();
    QApplication::setActiveWindow(dialog_);
    // Only a warning: a test that types into the dialog fails on its own checks if the focus is
    // elsewhere.
    if (!QTest::qWaitFor([this] { return dialog_ && dialog_->Tusua->hasFocus(); }))
        qWarning("the dialog did not put the focus in Tusua");
    return dialog_;
}

QByteArray TstAccessDialog::passwordFor(const QString& user) const
{
    // SYSDBA, in any case, gets the server's password; every other user gets Clave1, the password
    // of the quoted user created in initTestCase.
    return user.compare(QStringLiteral("sysdba"), Qt::CaseInsensitive) == 0 ? server_->password().toLatin1()
                                                                           : QByteArray("Clave1");
}

void TstAccessDialog::formDefinition()
{
    Tfaccesokvarel* d = openDialog();
    QCOMPARE(d->objectName(), QStringLiteral("faccesokvarel"));
    QCOMPARE(d->windowTitle(), QStringLiteral("Control de acceso"));
    QVERIFY(d->KeyPreview);
    QCOMPARE(d->size(), QSize(471, 265));
    QCOMPARE(d->GroupBox1->title(), QStringLiteral("Origen:"));
    QCOMPARE(d->GroupBox2->title(), QStringLiteral("Destino:"));
    for (QLabel* l : {d->Label1, d->Label2}) QCOMPARE(l->text(), QStringLiteral("Servidor : "));
    for (QLabel* l : {d->Label3, d->Label5}) QCOMPARE(l->text(), QStringLiteral("Usuario : "));
    for (QLabel* l : {d->Label4, d->Label6}) QCOMPARE(l->text(), QStringLiteral("Clave : "));
    QCOMPARE(d->Servidor->geometry(), QRect(76, 8, 189, 21));
    QCOMPARE(d->Clavedest->geometry(), QRect(76, 56, 97, 21));
    QVERIFY(d->Servidor->isEditable() && d->ServDest->isEditable());
    QCOMPARE(d->Tusua->echoMode(), QLineEdit::Normal);
    QCOMPARE(d->TClave->echoMode(), QLineEdit::Password);
    QCOMPARE(d->Clavedest->echoMode(), QLineEdit::Password);
    // The style's password character for TClave must be '*'.
    QCOMPARE(d->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, d->TClave), int('*'));
    QCOMPARE(d->SpeedButton1->text(), QStringLiteral("F2: &Entrar"));
    QCOMPARE(d->SpeedButton2->text(), QStringLiteral("ESC: &Salir"));
    for (SpeedButton* b : {d->SpeedButton1, d->SpeedButton2}) {
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
        QCOMPARE(b->iconSize(), QSize(46, 32));
        QVERIFY(!b->icon().pixmap(46, 32).isNull());
    }
    QVERIFY(!d->Image1->pixmap().isNull() && !d->Image2->pixmap().isNull());
    QVERIFY(d->Panel2->isHidden());
    QCOMPARE(d->Tusua->text(), QString());
    QCOMPARE(d->TClave->text(), QString());

    // The user query goes through the PUsuario provider to the main window's Qusuario dataset,
    // with command text allowed.
    QCOMPARE(d->Cusuario->ProviderName, QStringLiteral("PUsuario"));
    QCOMPARE(d->Cusuario->parent(), d);
    QCOMPARE(d->PUsuario->parent(), d);
    QCOMPARE(d->PUsuario->dataSet(), main_->Qusuario);
    QVERIFY(d->PUsuario->Options & poAllowCommandText);
    QCOMPARE(d->CusuarioUSUA_NOMBRE->objectName(), QStringLiteral("CusuarioUSUA_NOMBRE"));
    QCOMPARE(d->CusuarioUSUA_NOMBRE->DataType, FieldType::String);
    QCOMPARE(d->CusuarioUSUA_NOMBRE->Size, 60);

    // A new dialog is not connected yet, and the application's exception handler is
    // Tfaccesokvarel::ENoManejada.
    QVERIFY(!d->conectado);
    const auto* handler =
        Application::instance()->onException().target<void (*)(QObject*, const Exception&)>();
    QVERIFY(handler && *handler == &Tfaccesokvarel::ENoManejada);
}

void TstAccessDialog::serverListFillsBothBoxes_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("items");

    // A line counts only when a break ends it; CR LF and LF both split; blanks and duplicates are
    // kept; a leading break gives an empty first item.
    QTest::newRow("missing file") << false << QByteArray() << QStringList();
    QTest::newRow("empty file") << true << QByteArray() << QStringList();
    QTest::newRow("one line without break") << true << QByteArray("srv") << QStringList();
    QTest::newRow("CR LF and LF, blanks kept")
        << true << QByteArray(" uno \r\ndos\ndos\r\n") << QStringList{" uno ", "dos", "dos"};
    QTest::newRow("leading break: empty first entry")
        << true << QByteArray("\r\nsrv\r\n") << QStringList{"", "srv"};
    // The byte 0xF3 reaches the boxes as the Latin-1 character ó.
    QTest::newRow("high byte") << true << QByteArray("c\xF3mputo\r\n") << QStringList{QStringLiteral("cómputo")};
}

void TstAccessDialog::serverListFillsBothBoxes()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, items);
    const QString name = QStringLiteral("SERVIDORES.cfg");
    // The shared server list is saved and put back right after the dialog has read it, so later
    // tests still see the three entries.
    const QByteArray saved = app_->readFile(name);
    if (present)
        app_->writeFile(name, content);
    else
        app_->removeFile(name);
    Tfaccesokvarel* d = openDialog();
    app_->writeFile(name, saved);

    QVERIFY(shown_.isEmpty());
    QVERIFY(d->listaservidores);
    QCOMPARE(d->listaservidores->size(), items.size());
    for (QComboBox* box : {d->Servidor, d->ServDest}) {
        QCOMPARE(itemsOf(box), items);
        // An empty list leaves no selection (index -1) and empty text, which items.value(0) also
        // gives.
        QCOMPARE(box->currentIndex(), items.isEmpty() ? -1 : 0);
        QCOMPARE(box->currentText(), items.value(0));
    }
    if (items.size() > 1) {
        // Each box chooses on its own.
        d->ServDest->setFocus();
        // Down in ServDest moves only that box to the second item; Servidor keeps the first.
        pressKey(d, Qt::Key_Down);
        QCOMPARE(d->ServDest->currentText(), items.at(1));
        QCOMPARE(d->Servidor->currentText(), items.at(0));
    }
}

// Enter and Tab walk the same order; Enter types nothing into the boxes and
// never logs in.
void TstAccessDialog::focusOrder_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Tab") << int(Qt::Key_Tab);
}

void TstAccessDialog::focusOrder()
{
    QFETCH(int, key);
    Tfaccesokvarel* d = openDialog();
    // Typed into Tusua, where the dialog starts; Enter must neither add to nor clear it.
    typeText(d, QStringLiteral("ana"));
    d->Servidor->setFocus();
    const QList<QWidget*> boxes{d->Servidor, d->Tusua, d->TClave, d->ServDest, d->Usrdest, d->Clavedest};
    // Seven presses from Servidor go around once: after Clavedest the focus returns to Servidor
    // and then to Tusua.
    const QStringList expected{"Tusua", "TClave", "ServDest", "Usrdest", "Clavedest", "Servidor", "Tusua"};
    QStringList visited;
    for (int i = 0; i < expected.size(); ++i) {
        pressKey(d, Qt::Key(key));
        // Each press records the one box that has the focus, so a press that moved nowhere or
        // somewhere else breaks the sequence.
        for (QWidget* box : boxes)
            if (box->hasFocus()) visited << box->objectName();
    }
    QCOMPARE(visited, expected);
    QCOMPARE(d->Tusua->text(), QStringLiteral("ana"));
    // Enter in an editable box must not add its text as a new item, so the count stays at the
    // three entries.
    QCOMPARE(d->Servidor->count(), servers_.size());
    QCOMPARE(d->Servidor->currentText(), entry(0));
    QCOMPARE(d->ServDest->currentText(), entry(0));
    QVERIFY(d->Panel2->isHidden());
    // The database name keeps the sentinel from init, proving Enter never started a login.
    QCOMPARE(main_->DbGeneral->DatabaseName(), QByteArray("sin/cambio"));
    QVERIFY(shown_.isEmpty());
}

void TstAccessDialog::modifiersDisableF2AndEsc_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // F2 and Esc are each tried with four modifier sets, eight rows in all.
    for (const auto& [keyName, key] : {std::pair{"F2", Qt::Key_F2}, std::pair{"Esc", Qt::Key_Escape}}) {
        QTest::addRow("Shift+%s", keyName) << int(key) << int(Qt::ShiftModifier);
        QTest::addRow("Alt+%s", keyName) << int(key) << int(Qt::AltModifier);
        QTest::addRow("Ctrl+%s", keyName) << int(key) << int(Qt::ControlModifier);
        QTest::addRow("Ctrl+Shift+%s", keyName) << int(key) << int(Qt::ControlModifier | Qt::ShiftModifier);
    }
}

void TstAccessDialog::modifiersDisableF2AndEsc()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Tfaccesokvarel* d = openDialog();
    typeText(d, QStringLiteral("sysdba"));
    // Enter moves from Tusua to TClave, so the password lands in the right box.
    pressKey(d, Qt::Key_Return);
    typeText(d, server_->password());
    pressKey(d, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Gives any queued close or login a chance to run before checking that nothing happened.
    QTest::qWait(50);
    QVERIFY(dialog_);
    QVERIFY(d->isVisible());
    QCOMPARE(d->ModalResult(), int(mrNone));
    QVERIFY(d->Panel2->isHidden());
    QCOMPARE(main_->DbGeneral->DatabaseName(), QByteArray("sin/cambio"));
    QVERIFY(!main_->DbGeneral->Connected());
    QCOMPARE(credentials(main_), QList<QByteArray>(6, kBefore));
    QVERIFY(!Application::instance()->Terminated());
    QVERIFY(shown_.isEmpty());
}

void TstAccessDialog::loginWritesSixFields_data()
{
    QTest::addColumn<int>("server");          // entry typed over when -1
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("destServer");  // empty: keep the first entry
    QTest::addColumn<QString>("destUser");
    QTest::addColumn<QString>("destPassword");
    QTest::addColumn<bool>("f2InServerBox");
    QTest::addColumn<QByteArray>("upperUser");
    QTest::addColumn<QByteArray>("upperDestUser");

    // The destination user is upper-cased, the accented í included, and stored as UTF-8 bytes.
    QTest::newRow("lower-case user, accented destination user")
        << 0 << "sysdba" << "" << QStringLiteral("maría'x") << "Clave Dest" << false
        << QByteArray("SYSDBA") << QByteArray("MAR\xC3\xAD" "A'X");   // as UTF-8
    // Enter from Clavedest wraps the focus to Servidor before F2, so F2 logs in from any box.
    QTest::newRow("user with a quote, F2 in the server box")
        << 0 << "O'BRIEN" << "otro:/srv" << "Ana" << "x,y" << true
        << QByteArray("O'BRIEN") << QByteArray("ANA");
    // "-" clears the destination server box; the destination user and password are then empty.
    QTest::newRow("empty destination")
        << 0 << "SysDba" << "-" << "" << "" << false << QByteArray("SYSDBA") << QByteArray();
}

void TstAccessDialog::loginWritesSixFields()
{
    QFETCH(int, server);
    QFETCH(QString, user);
    QFETCH(QString, destServer);
    QFETCH(QString, destUser);
    QFETCH(QString, destPassword);
    QFETCH(bool, f2InServerBox);
    QFETCH(QByteArray, upperUser);
    QFETCH(QByteArray, upperDestUser);
    // The password is chosen by user, so the login succeeds both for SYSDBA and for the quoted
    // user.
    const QByteArray password = passwordFor(user);

    Tfaccesokvarel* d = openDialog();
    typeText(d, user);
    pressKey(d, Qt::Key_Return);
    typeText(d, QString::fromLatin1(password));
    pressKey(d, Qt::Key_Return);
    // Two Enters lead from Tusua via TClave to ServDest, where the destination server is retyped
    // or kept.
    QVERIFY(d->ServDest->hasFocus());
    if (destServer == QLatin1String("-"))
        retypeText(d, QString());
    else if (!destServer.isEmpty())
        retypeText(d, destServer);
    pressKey(d, Qt::Key_Return);
    typeText(d, destUser);
    pressKey(d, Qt::Key_Return);
    typeText(d, destPassword);
    if (f2InServerBox) {
        pressKey(d, Qt::Key_Return);
        QVERIFY(d->Servidor->hasFocus());
    }
    // The expected destination server: empty when cleared, entry 0 when kept, otherwise the typed
    // text in UTF-8.
    const QByteArray destination = destServer == QLatin1String("-") ? QByteArray()
                                   : destServer.isEmpty()          ? servers_.at(0)
                                                                   : destServer.toUtf8();
    pressKey(d, Qt::Key_F2);

    QVERIFY2(shown_.isEmpty(), shown_.isEmpty() ? "" : qPrintable(shown_.first().text));
    // Both users are upper-cased while the destination password keeps its case, and only the
    // origin password is scrambled.
    QCOMPARE(credentials(main_),
             (QList<QByteArray>{upperUser, Codificar(password), servers_.at(server), destination, upperDestUser,
                                destPassword.toUtf8()}));
    QCOMPARE(Decodificar(main_->claveorigen), password);
    QVERIFY(main_->DbGeneral->Connected());
    QCOMPARE(main_->DbGeneral->DatabaseName(), servers_.at(server) + "/datos/general.fdb");
    // The connection user is the text as typed, not the upper-cased field, and the key is read
    // back in another case than logIn sets it.
    QCOMPARE(main_->DbGeneral->Params.value("user_name"), user.toUtf8());
    QCOMPARE(main_->DbGeneral->Params.value("PASSWORD"), password);
    // The user code in the query has each single quote doubled, so a code with one quote stays a
    // single SQL literal.
    QCOMPARE(main_->Qusuario->SQL.Text(),
             "select usua_nombre from usuario where usua_cod = '" + upperUser.replace('\'', "''") + "'");
    QVERIFY(d->conectado);
    QVERIFY(d->Panel2->isHidden());
    // The user dataset has been closed again after reading the name.
    QVERIFY(!d->Cusuario->Active());
    QCOMPARE(d->ModalResult(), int(mrOk));
    QVERIFY(!d->isVisible());
    // QTRY because the dialog frees itself some time after closing, not during the key press.
    QTRY_VERIFY(dialog_.isNull());   // it frees itself once closed
    QVERIFY(!app_->exists(QStringLiteral("ERRORES.TXT")));
}

// A refused or unreachable connection: the dialog stays open for another
// attempt, writes no field, and the failure is logged and explained.
void TstAccessDialog::failedLoginKeepsDialogOpen_data()
{
    QTest::addColumn<QString>("server");   // typed over the first entry; "=" keeps it
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");  // start of the message shown

    QTest::newRow("wrong password")
        << "=" << "sysdba" << "nada" << "El nombre de Usuario o la clave son incorrectas.";
    // Empty user and password remove both Params entries rather than setting them empty.
    QTest::newRow("empty user and password remove both entries") << "=" << "" << "" << "";
    // An address on the closed port, so no server answers the connection.
    QTest::newRow("typed server with no server behind it")
        << QStringLiteral("127.0.0.1/%1:/no/hay").arg(closed_->port()) << "sysdba" << "x"
        << "No se encontró el equipo servidor con nombre ";
    // The expected message is empty, so any message text passes the startsWith check.
    QTest::newRow("empty server: the name is the four pieces alone") << "" << "sysdba" << "x" << "";
    // A path under the temporary folder where no database exists, reached on the working server
    // with the right password.
    QTest::newRow("missing database") << server_->serverEntry(dir_.filePath(QStringLiteral("nada")))
                                      << "sysdba" << server_->password()
                                      << "Se presento el siguiente error: I/O error during \"open\" operation for file";
}

void TstAccessDialog::failedLoginKeepsDialogOpen()
{
    QFETCH(QString, server);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);
    // Values set beforehand, so the checks below can tell overwritten entries from removed ones.
    main_->DbGeneral->Params.set("User_Name", "PREVIO");
    main_->DbGeneral->Params.set("password", "PREVIA");

    Tfaccesokvarel* d = openDialog();
    typeText(d, user);
    pressKey(d, Qt::Key_Return);
    typeText(d, password);
    if (server != QLatin1String("=")) {
        d->Servidor->setFocus();
        retypeText(d, server);
    }
    const QByteArray serverText = server == QLatin1String("=") ? servers_.at(0) : server.toUtf8();
    pressKey(d, Qt::Key_F2);

    QVERIFY(dialog_);
    QVERIFY(d->isVisible());
    QCOMPARE(d->ModalResult(), int(mrNone));
    QVERIFY(!d->conectado);
    QCOMPARE(credentials(main_), QList<QByteArray>(6, kBefore));
    // After a failure the progress panel stays shown with its connecting caption.
    QVERIFY(d->Panel2->isVisible());
    QCOMPARE(d->Panel2->caption(), QStringLiteral("Conectando con el servidor origen"));
    QVERIFY(!main_->DbGeneral->Connected());
    // The database name is set from the server box even though the attempt fails.
    QCOMPARE(main_->DbGeneral->DatabaseName(), serverText + "/datos/general.fdb");
    QCOMPARE(main_->DbGeneral->Params.contains("user_name"), !user.isEmpty());
    QCOMPARE(main_->DbGeneral->Params.contains("password"), !password.isEmpty());
    QCOMPARE(main_->DbGeneral->Params.value("user_name"), user.toUtf8());
    QCOMPARE(main_->DbGeneral->Params.value("password"), password.toUtf8());

    QCOMPARE(shown_.size(), 1);
    QVERIFY2(shown_.first().text.startsWith(message), qPrintable(shown_.first().text));
    const QList<QByteArray> log = app_->lines(QStringLiteral("ERRORES.TXT"));
    QCOMPARE(log.size(), 1);
    // The log line is comma separated; its third field is the main window's user at the time,
    // still the sentinel since nothing was written.
    const QList<QByteArray> fields = log.first().split(',');
    QVERIFY(fields.size() >= 4);
    QCOMPARE(fields.at(2), kBefore);   // the user the main window held
}

void TstAccessDialog::failedThenCorrectedAttempt()
{
    Tfaccesokvarel* d = openDialog();
    typeText(d, QStringLiteral("sysdba"));
    pressKey(d, Qt::Key_Return);
    typeText(d, QStringLiteral("mala"));
    // Two Enters from TClave pass ServDest and reach Usrdest, where "primero" is typed.
    pressKey(d, Qt::Key_Return);
    pressKey(d, Qt::Key_Return);
    typeText(d, QStringLiteral("primero"));
    pressKey(d, Qt::Key_F2);
    QCOMPARE(shown_.size(), 1);
    QVERIFY(d->Panel2->isVisible());
    QCOMPARE(credentials(main_), QList<QByteArray>(6, kBefore));

    // The second attempt fixes only the password and changes the destination user; no new message
    // appears, the panel hides again and the log keeps only the first line.
    d->TClave->setFocus();
    retypeText(d, server_->password());
    d->Usrdest->setFocus();
    retypeText(d, QStringLiteral("segundo"));
    pressKey(d, Qt::Key_F2);
    QCOMPARE(shown_.size(), 1);
    QVERIFY(d->Panel2->isHidden());
    QVERIFY(d->conectado);
    QCOMPARE(main_->usuariodestino, QByteArray("SEGUNDO"));
    QCOMPARE(Decodificar(main_->claveorigen), server_->password().toLatin1());
    QCOMPARE(d->ModalResult(), int(mrOk));
    QCOMPARE(app_->lines(QStringLiteral("ERRORES.TXT")).size(), 1);
}

// The general database opens but has no table usuario: the fields hold the
// attempt's values, yet the dialog stays open and the connection on.
void TstAccessDialog::failedUserQueryAfterConnect()
{
    Tfaccesokvarel* d = openDialog();
    typeText(d, QStringLiteral("sysdba"));
    pressKey(d, Qt::Key_Return);
    typeText(d, server_->password());
    d->Servidor->setFocus();
    // Two Downs select entry 2, the database without USUARIO.
    pressKey(d, Qt::Key_Down);
    pressKey(d, Qt::Key_Down);
    QCOMPARE(d->Servidor->currentText(), entry(2));
    pressKey(d, Qt::Key_F2);

    QVERIFY(dialog_ && d->isVisible());
    QCOMPARE(d->ModalResult(), int(mrNone));
    QVERIFY(!d->conectado);
    // The connection stays open although the dialog reports a failure.
    QVERIFY(main_->DbGeneral->Connected());
    QVERIFY(d->Panel2->isVisible());
    // The fields were written before the user query failed; the destination server is the box's
    // first entry.
    QCOMPARE(main_->usuarioorigen, QByteArray("SYSDBA"));
    QCOMPARE(main_->servidororigen, servers_.at(2));
    QCOMPARE(main_->servidordestino, servers_.at(0));
    QCOMPARE(shown_.size(), 1);
    QVERIFY2(shown_.first().text.startsWith(QStringLiteral("Se presento el siguiente error: ")),
             qPrintable(shown_.first().text));
    QVERIFY2(shown_.first().text.contains(QStringLiteral("USUARIO")), qPrintable(shown_.first().text));
    const QList<QByteArray> log = app_->lines(QStringLiteral("ERRORES.TXT"));
    QVERIFY(!log.isEmpty());
    // Unlike a refused connection, the logged user here is the SYSDBA just written.
    QCOMPARE(log.first().split(',').value(2), QByteArray("SYSDBA"));
}

// "F2: &Entrar" by mouse and by Alt+E starts an attempt; the focus stays
// in the box that had it.
void TstAccessDialog::buttonsLogInWithoutTakingFocus()
{
    Tfaccesokvarel* d = openDialog();
    typeText(d, QStringLiteral("sysdba"));
    // A click with only a user typed: the attempt fails on the empty password and shows one
    // message.
    QTest::mouseClick(d->SpeedButton1, Qt::LeftButton);
    QCOMPARE(shown_.size(), 1);
    QVERIFY(d->Panel2->isVisible());
    // The button takes no focus, so Tusua keeps it.
    QVERIFY(d->Tusua->hasFocus());

    // Alt+E is the mnemonic from "F2: &Entrar"; QTRY because the attempt may run after the key
    // event returns.
    pressKey(d, Qt::Key_E, Qt::AltModifier);
    QTRY_COMPARE(shown_.size(), 2);
    QVERIFY(d->Tusua->hasFocus());
    QCOMPARE(d->Tusua->text(), QStringLiteral("sysdba"));
    QCOMPARE(app_->lines(QStringLiteral("ERRORES.TXT")).size(), 2);
}

// Shown modally: a completed login ends with OK, the title bar's close
// with Cancel; either way the dialog frees itself.
void TstAccessDialog::modalResults()
{
    // Built by hand rather than with openDialog, since ShowModal shows the dialog and blocks until
    // it closes.
    faccesokvarel = new Tfaccesokvarel(main_);
    dialog_ = faccesokvarel;
    // The timer fires inside ShowModal's own event loop, where the lambda drives the login.
    QTimer::singleShot(0, this, [this] {
        QVERIFY(QTest::qWaitFor([this] { return dialog_ && dialog_->Tusua->hasFocus(); }));
        typeText(dialog_, QStringLiteral("sysdba"));
        pressKey(dialog_, Qt::Key_Return);
        typeText(dialog_, server_->password());
        pressKey(dialog_, Qt::Key_F2);
    });
    QCOMPARE(dialog_->ShowModal(), int(mrOk));
    QTRY_VERIFY(dialog_.isNull());
    QCOMPARE(main_->usuarioorigen, QByteArray("SYSDBA"));

    // The main window's fields and the database are reset before the second dialog.
    init();
    faccesokvarel = new Tfaccesokvarel(main_);
    dialog_ = faccesokvarel;
    QTimer::singleShot(0, this, [this] {
        QVERIFY(QTest::qWaitFor([this] { return dialog_ && dialog_->isVisible(); }));
        typeText(dialog_, QStringLiteral("sysdba"));
        // close() acts as the title bar's close and must give mrCancel.
        dialog_->close();
    });
    QCOMPARE(dialog_->ShowModal(), int(mrCancel));
    QTRY_VERIFY(dialog_.isNull());
    // A cancelled dialog writes none of the six fields.
    QCOMPARE(credentials(main_), QList<QByteArray>(6, kBefore));
}

TESSOMAR_TEST_MAIN(TstAccessDialog)
#include "tst_accessdialog.moc"
