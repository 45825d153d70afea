// The main window over a real Firebird server: initial state, command-line
// start, company list and branches, failures of the start, first activation,
// the error hooks of the data components, and dialog mode.
#include "firebirdserver.h"
#include "testmain.h"

#include "access/ctrlaccesokvarel.h"
#include "app/principalkvarel.h"
#include "platform/formats.h"
#include "scrambler/utilcodif.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>

// Runs against one Firebird server that initTestCase builds once and all tests share. init then
// clears the recorded dialogs and the error log, so each test sees only what its own window
// produced. Most tests create the window through start(), with a command line of server entry,
// user, password and company code. The dialog-mode test ends the application, so it has to stay
// the last slot.
class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FirebirdServer> server;
    // initTestCase writes the registry file into this folder with its Directorio value pointing
    // here, and the error log ERRORES.TXT is read from here as well.
    QTemporaryDir appDir;   // the application folder
    // root is the server's data folder. entry is the server entry built from it; it is both the
    // first command-line argument and the prefix of every database name, as in entry +
    // "/datos/general.fdb".
    QString root, entry;
    // Filled by the observer installed in initTestCase, one record per dialog or beep, in the
    // order they happened; init empties it before every test.
    QList<Dialogs::Shown> shown;

    QString errorLog() const { return appDir.filePath("ERRORES.TXT"); }
    QByteArray errorLogText() const
    {
        QFile f(errorLog());
        // A missing file reads as empty, so "nothing was logged" and "no log file" pass the same
        // checks.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList texts() const
    {
        QStringList out;
        for (const Dialogs::Shown& s : shown)
            out << (s.kind == Dialogs::Beep ? QStringLiteral("<beep>") : s.text);
        return out;
    }
    static void settle()
    {
        // A fixed five rounds of event processing with no waiting on a condition; work that keeps
        // posting events past that point would not have run before the checks.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    static QStringList items(const QComboBox* box)
    {
        QStringList out;
        // Copies every entry's text in box order, so comparisons cover order and empty entries
        // such as a branch with a NULL name.
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    }
    // Creates the window with the given command line and lets it activate.
    std::unique_ptr<Tfprincipalkvarel> start(const QStringList& arguments)
    {
        // Set before the window exists, so whatever the window reads at creation or at its first
        // activation sees these arguments.
        setCommandLine(arguments);
        auto w = std::make_unique<Tfprincipalkvarel>();
        w->show();
        // Showing and then settling lets the first activation and its start-up finish before the
        // caller checks anything.
        settle();
        return w;
    }
    QStringList commandLine(const QString& company, const QString& password = QString()) const
    {
        // A null password means the server's real one. An empty but non-null QString is not null,
        // so it would be passed on as an empty password.
        return {entry, "sysdba", password.isNull() ? server->password() : password, company};
    }

private slots:
    // QVERIFY and QFAIL return from this function, so a failed step stops the rest of the fixture
    // from being built.
    void initTestCase()
    {
        // A fixture that cannot be built fails the test program's tests, not the program.
        try {
        QVERIFY(appDir.isValid());
        QFile reg(appDir.filePath("registry.reg"));
        QVERIFY(reg.open(QIODevice::WriteOnly));
        // The registry text uses CRLF line ends and sets Directorio to the temporary folder's
        // path; the TESSOMAR_REGISTRY variable then points at this file.
        reg.write("Windows Registry Editor Version 5.00\r\n\r\n"
                  "[HKEY_LOCAL_MACHINE\\Software\\Orvyn\\NorvaleERP2016]\r\n\"Directorio\"=\""
                  + appDir.path().toLocal8Bit() + "\"\r\n");
        reg.close();
        qputenv("TESSOMAR_REGISTRY", reg.fileName().toLocal8Bit());

        // Fixed formats keep the later date texts, such as the dd/MM/yyyy of FecIni, independent
        // of the host locale.
        SystemFormats& f = SystemFormats::instance();
        f.shortDateFormat = "dd/MM/yyyy";
        f.longTimeFormat = "HH:mm:ss";

        server = std::make_unique<FirebirdServer>();
        root = server->dataRoot();
        entry = server->serverEntry(root);
        const QString general = server->createGeneral(root);
        // Companies are inserted out of key order (002, 001, 003), so a list that shows 001 first
        // proves it is ordered by code and not by insertion.
        server->execute(general, "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('002', 'Segunda');"
                                 "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('001', 'Primera');"
                                 "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('003', 'Tercera');");
        const QString first = server->createCompany(root, "001");
        // Branch 1 has a NULL name; commandLineStart expects it as an empty entry between Norte
        // and Sur.
        server->execute(first, "INSERT INTO SUCURSALES VALUES (3, 'Norte', NULL, NULL);"
                               "INSERT INTO SUCURSALES VALUES (1, NULL, NULL, NULL);"
                               "INSERT INTO SUCURSALES VALUES (2, 'Sur', NULL, NULL);");
        const QString second = server->createCompany(root, "002");
        // fromUtf8 keeps the accented name intact; companyChoices compares the box against the
        // same UTF-8 text.
        server->execute(second, QString::fromUtf8("INSERT INTO SUCURSALES VALUES (1, 'Única', NULL, NULL);"));
        // Company 003 has no database.

        Dialogs::setObserver([this](const Dialogs::Shown& s) { shown << s; });
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    // Runs before each test slot.
    void init()
    {
        shown.clear();
        QFile::remove(errorLog());
    }

    // The window is constructed but never shown, so these are the values from construction, before
    // any activation or connection.
    void initialState()
    {
        setCommandLine({});
        Tfprincipalkvarel w;   // created, not shown: no activation
        // The global fprincipalkvarel points at the instance just constructed.
        QCOMPARE(fprincipalkvarel, &w);
        QCOMPARE(w.objectName(), QString("fprincipalkvarel"));
        QCOMPARE(w.windowTitle(), QString::fromUtf8("Envío de información "));
        QVERIFY(w.primeravez);
        QVERIFY(w.SerOri1->text().isEmpty());
        QVERIFY(w.SerOri1->isReadOnly());
        QVERIFY(w.LCiaOri->Text().isEmpty());
        QCOMPARE(w.CboAgencia->count(), 0);
        QVERIFY(w.CiaDes->text().isEmpty());
        QCOMPARE(w.NroOp->text(), QString("21"));
        QCOMPARE(w.Label5->text(), QString("Rev:2016/10/07"));
        QVERIFY(w.Panel3->isHidden());
        QVERIFY(w.Edit1->isHidden());
        QVERIFY(w.Edit1->isReadOnly());
        QCOMPARE(w.ProgressBar1->Step, 1);
        QCOMPARE(w.SpeedButton1->text(), QString("Enviar"));
        QCOMPARE(w.SpeedButton2->text(), QString("Cancelar"));
        QCOMPARE(w.SpeedButton1->iconSize(), QSize(46, 32));

        // The default sizeable frame: a window with minimize and maximize
        // buttons that the operator may resize.
        QCOMPARE(w.windowType(), Qt::Window);
        QVERIFY(w.windowFlags().testFlags(Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint));
        // The position is fixed, and the resize that follows proves the frame accepts a new size.
        QCOMPARE(w.pos(), QPoint(266, 266));
        w.resize(700, 300);
        QCOMPARE(w.size(), QSize(700, 300));

        const QDate today = QDate::currentDate();
        const QDate first(today.year(), today.month(), 1);
        const QDate last(today.year(), today.month(), today.daysInMonth());
        // FecIni starts at 00:00 on the first of the current month and FecFin ends at 23:59:59.999
        // on its last day; in February 2024 that is the 29th.
        QCOMPARE(*w.FecIni->Value(), QDateTime(first, QTime(0, 0)));
        QCOMPARE(*w.FecFin->Value(), QDateTime(last, QTime(23, 59, 59, 999)));
        QCOMPARE(w.FecIni->text(), first.toString("dd/MM/yyyy"));
        QCOMPARE(w.FecFin->text(), last.toString("dd/MM/yyyy"));

        // Focus order of the upper area.
        QList<QWidget*> order;
        QWidget* c = w.LCiaOri;
        // Walks the focus chain once around from LCiaOri and keeps each Tab-focusable widget of
        // this window only once. Only the first seven are compared, so widgets after them may
        // appear in any order.
        do {
            if (c->focusPolicy() & Qt::TabFocus && c->window() == &w && !order.contains(c)) order << c;
            c = c->nextInFocusChain();
        } while (c != w.LCiaOri);
        const QList<QWidget*> expected{w.LCiaOri, w.SerOri1, w.CboAgencia, w.NroOp, w.FecIni, w.CiaDes, w.FecFin};
        QCOMPARE(order.mid(0, expected.size()), expected);
        // The send button takes no Tab focus at all.
        QVERIFY(!order.contains(w.SpeedButton1));

        // Connections off; both company connections carry the same entries.
        QVERIFY(!w.DbGeneral->Connected());
        QVERIFY(!w.DbCia->Connected());
        const QList<QByteArray> params{"BlobSize=-1", "CommitRetain=False", "ErrorResourceFile=", "LocaleCode=0000",
                                       "RoleName=RoleName", "ServerCharSet=", "SQLDialect=3",
                                       "Interbase TransIsolation=ReadCommited", "WaitOnLocks=True", "Trim Char=False"};
        // Compared line by line, so both order and exact spelling of every entry matter.
        QCOMPARE(w.DbCia->Params.lines(), params);
        QCOMPARE(w.DBEnvio->Params.lines(), params);
        QCOMPARE(w.TFactura->SQL.Text(), QByteArray("SELECT * FROM FACTURAS WHERE FACT_ID = :ID"));
        QCOMPARE(w.CFactura->FieldCount(), 0);   // declared fields bind when it opens

        // FormCreate installed the application's handler.
        QVERIFY(Application::instance()->onException());
    }

    void commandLineStart()
    {
        auto w = start(commandLine("001"));
        QVERIFY(texts().isEmpty());
        QCOMPARE(w->DbGeneral->DatabaseName(), (entry + "/datos/general.fdb").toLocal8Bit());
        QCOMPARE(w->DbGeneral->Params.value("User_Name"), QByteArray("sysdba"));
        QVERIFY(w->DbGeneral->Connected());
        // The user name is kept in upper case although "sysdba" was typed.
        QCOMPARE(w->usuarioorigen, QByteArray("SYSDBA"));
        // The source password is kept in its Codificar form, while the company connection gets the
        // plain password.
        QCOMPARE(w->claveorigen, Codificar(server->password().toLatin1()));
        QCOMPARE(w->servidororigen, entry.toLocal8Bit());
        QVERIFY(w->usuariodestino.isEmpty() && w->clavedestino.isEmpty() && w->servidordestino.isEmpty());
        QVERIFY(!w->accesook);

        QCOMPARE(w->SerOri1->text(), entry);
        // The count includes 003, which is listed even though it has no database.
        QCOMPARE(w->TCompania->RecordCount(), 3);
        QCOMPARE(w->LCiaOri->KeyValue(), QByteArray("001"));
        QCOMPARE(w->LCiaOri->Text(), QByteArray("Primera"));
        // Company databases live at entry + "/datos/<code>/norvale.fdb".
        QCOMPARE(w->DbCia->Params.value("Database"), (entry + "/datos/001/norvale.fdb").toLocal8Bit());
        QCOMPARE(w->DbCia->Params.value("User_Name"), QByteArray("SYSDBA"));
        QCOMPARE(w->DbCia->Params.value("password"), server->password().toLatin1());

        // The rows were stored out of key order (3, 1, 2): the box keeps the
        // order in which the database returns them.
        QCOMPARE(items(w->CboAgencia), (QStringList{"Todas", "Norte", "", "Sur"}));
        // "Todas" always comes first and is selected after loading.
        QCOMPARE(w->CboAgencia->currentIndex(), 0);
        QVERIFY(w->isVisible());
        QVERIFY(errorLogText().isEmpty());
    }

    // Code 999 is not in COMPANIA: the lookup stays empty, DbCia gets no Database entry, and the
    // run's precondition message is the only dialog.
    void unknownCompanyCode()
    {
        auto w = start(commandLine("999"));
        QCOMPARE(w->SerOri1->text(), entry);
        QVERIFY(w->LCiaOri->Text().isEmpty());
        QVERIFY(!w->DbCia->Connected());
        QVERIFY(!w->DbCia->Params.contains("Database"));
        QCOMPARE(w->CboAgencia->count(), 0);
        QVERIFY(w->isVisible());
        QCOMPARE(texts(), QStringList{QString::fromUtf8("Debe indicar la compañía de origen.")});
    }

    void wrongPassword()
    {
        auto w = start(commandLine("001", "wrong"));
        // The server's English message is logged, while the operator sees the localized one.
        QCOMPARE(texts(), QStringList{"El nombre de Usuario o la clave son incorrectas."});
        const QByteArray log = errorLogText();
        QCOMPARE(log.count("\r\n"), 1);
        QVERIFY(log.endsWith("\r\n"));
        // The log line is split on commas: field 2 holds the user and field 3 starts the server's
        // message. A message that contains commas spreads over later fields, so only the start of
        // field 3 is checked.
        const QList<QByteArray> fields = log.split(',');
        QCOMPARE(fields.value(2), QByteArray());   // no user before a login
        QVERIFY(fields.value(3).startsWith("Your user name and password are not defined"));
        QVERIFY(!w->DbGeneral->Connected());
        QVERIFY(w->usuarioorigen.isEmpty());
        QVERIFY(w->SerOri1->text().isEmpty());
        QVERIFY(!w->TCompania->Active());
        QVERIFY(w->isVisible());
    }

    void unreachableServer()
    {
        // Nothing listens on port 1 of the loopback interface.
        auto w = start({"localhost/1:" + root, "sysdba", "x", "001"});
        // The message names only the host; the port from the entry is not part of it.
        QCOMPARE(texts(), QStringList{QString::fromUtf8("No se encontró el equipo servidor con nombre localhost")});
        QCOMPARE(errorLogText().count("\r\n"), 1);
        QVERIFY(w->SerOri1->text().isEmpty());
    }

    // Switching to 003, whose database cannot be connected, gives one dialog and one log line that
    // carries the SYSDBA user. The branch box keeps 001's four entries.
    void companyChoices()
    {
        auto w = start(commandLine("001"));
        const QStringList first = items(w->CboAgencia);
        QCOMPARE(first.size(), 4);

        // A company whose database cannot be connected: the box shows it,
        // the branches stay those of the company before.
        w->LCiaOri->setKeyValue("003");
        QCOMPARE(w->LCiaOri->Text(), QByteArray("Tercera"));
        QVERIFY(!w->DbCia->Connected());
        QCOMPARE(w->DbCia->Params.value("Database"), (entry + "/datos/003/norvale.fdb").toLocal8Bit());
        QCOMPARE(items(w->CboAgencia), first);
        QVERIFY(w->CSubemp->Active());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(errorLogText().count("\r\n"), 1);
        QVERIFY(errorLogText().contains(",SYSDBA,"));

        // The selection is moved off "Todas" so the switch to 002 can be seen resetting it to
        // index 0.
        w->CboAgencia->setCurrentIndex(2);
        w->LCiaOri->setKeyValue("002");
        QVERIFY(w->DbCia->Connected());
        QCOMPARE(items(w->CboAgencia), (QStringList{"Todas", QString::fromUtf8("Única")}));
        QCOMPARE(w->CboAgencia->currentIndex(), 0);

        // Choosing the company shown already: no event, no reconnect.
        w->DbCia->Close();
        w->LCiaOri->setKeyValue("002");
        QVERIFY(!w->DbCia->Connected());

        // Picked from the drop-down as the operator does.
        w->LCiaOri->showPopup();
        // Row 0 of the drop-down is 001, although 002 was inserted first.
        w->LCiaOri->pickRow(0);   // 001, first by the primary key
        QCOMPARE(w->LCiaOri->Text(), QByteArray("Primera"));
        QVERIFY(w->DbCia->Connected());
        QCOMPARE(items(w->CboAgencia).size(), 4);
    }

    // A general database whose COMPANIA table lacks COMP_LOGO makes the company list fail to open.
    // That gives two dialogs in order: the error naming the column, then the precondition message,
    // because no company could be chosen.
    void companyTableWithoutADeclaredColumn()
    {
        try {
        // Another server entry whose COMPANIA lacks COMP_LOGO.
        const QString other = root + "/sinlogo";
        // The schema file only has to last until createDatabase has run; the folder is removed
        // when this scope ends.
        QTemporaryDir schemaDir;
        QFile schema(schemaDir.filePath("general-sinlogo.sql"));
        QVERIFY(schema.open(QIODevice::WriteOnly));
        schema.write("CREATE TABLE COMPANIA (COMP_COD VARCHAR(3) NOT NULL PRIMARY KEY, COM_NOMBRE VARCHAR(80),"
                     " COMP_NIT VARCHAR(20), COMP_DIR VARCHAR(140), COMP_TELS VARCHAR(140),"
                     " COMP_ENCABEZADO VARCHAR(140));\nCOMMIT;\n");
        schema.close();
        const QString db = server->createDatabase(other + "/datos/general.fdb", schema.fileName());
        server->execute(db, "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('001', 'Primera');");

        // Uses the server entry of the second data folder, so the shared general database is left
        // untouched.
        auto w = start({server->serverEntry(other), "sysdba", server->password(), "001"});
        QVERIFY(!w->TCompania->Active());
        QVERIFY(w->LCiaOri->Text().isEmpty());
        QVERIFY(!w->DbCia->Connected());
        QCOMPARE(shown.size(), 2);   // the failed list, then the run's precondition
        QVERIFY(shown[0].text.contains("COMP_LOGO"));
        QCOMPARE(shown[1].text, QString::fromUtf8("Debe indicar la compañía de origen."));
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }

    void secondCompanyList()
    {
        auto w = start(commandLine("001"));
        // The destination connection is filled in by hand, and the change handler is then called
        // directly with the window as sender.
        w->DbGeneraldes->setDatabaseName((entry + "/datos/general.fdb").toLocal8Bit());
        w->DbGeneraldes->Params.set("User_Name", "SYSDBA");
        w->DbGeneraldes->Params.set("password", server->password().toLatin1());
        w->SerDes1Change(w.get());
        QVERIFY(w->TrGeneraldes->Active());
        QCOMPARE(w->TCompaniades->RecordCount(), 3);
        // The current record after opening is 001, although 002 was inserted first.
        QCOMPARE(w->TCompaniadesCOMP_COD->AsString(), QByteArray("001"));
    }

    void firstActivationActsOnce()
    {
        auto w = start(commandLine("001"));
        // Closing DbGeneral and choosing an unknown code sets up a state that a repeated start-up
        // would visibly change by reconnecting.
        w->DbGeneral->Close();
        w->LCiaOri->setKeyValue("999");
        QEvent deactivate(QEvent::WindowDeactivate), activate(QEvent::WindowActivate);
        // Two more deactivate/activate pairs; DbGeneral staying closed shows that later
        // activations do not redo the start-up.
        for (int i = 0; i < 2; ++i) {
            QCoreApplication::sendEvent(w.get(), &deactivate);
            QCoreApplication::sendEvent(w.get(), &activate);
        }
        settle();
        QVERIFY(!w->DbGeneral->Connected());
        QVERIFY(w->LCiaOri->Text().isEmpty());
        // Choosing 999 may or may not raise the precondition message, so the check accepts either
        // nothing or exactly that one text.
        QVERIFY(texts().isEmpty() || texts() == QStringList{QString::fromUtf8("Debe indicar la compañía de origen.")});
    }

    void errorHooksOnEveryProviderAndClientDataSet()
    {
        setCommandLine({});
        Tfprincipalkvarel w;
        // Only direct children of the window are counted: six providers and six client datasets.
        const QList<Provider*> providers = w.findChildren<Provider*>(QString(), Qt::FindDirectChildrenOnly);
        const QList<ClientDataSet*> clients = w.findChildren<ClientDataSet*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(providers.size(), 6);
        QCOMPARE(clients.size(), 6);
        for (Provider* p : providers) {
            QVERIFY2(p->OnUpdateError, qPrintable(p->objectName()));
            EDatabaseError e("update failed");
            ResolverResponse response = ResolverResponse::rrApply;
            // Each provider's handler turns rrApply into rrAbort and beeps once.
            p->OnUpdateError(p, nullptr, e, UpdateKind::ukModify, response);
            QCOMPARE(response, ResolverResponse::rrAbort);
        }
        for (ClientDataSet* c : clients) {
            QVERIFY2(c->OnPostError && c->OnEditError && c->OnDeleteError, qPrintable(c->objectName()));
            for (const DataSetErrorEvent& ev : {c->OnPostError, c->OnEditError, c->OnDeleteError}) {
                EDatabaseError e("post failed");
                DataAction action = DataAction::Fail;
                // Each of the three client handlers turns Fail into Abort and beeps once.
                ev(c, e, action);
                QCOMPARE(action, DataAction::Abort);
            }
        }
        // That makes 6 provider beeps plus 6 × 3 client beeps, 24 in all, with no text dialogs
        // among them.
        QCOMPARE(shown.size(), 6 + 6 * 3);
        for (const Dialogs::Shown& s : shown) QCOMPARE(s.kind, Dialogs::Beep);

        // The window's own ENoManejada only beeps.
        shown.clear();
        w.ENoManejada(&w, Exception("x"));
        QCOMPARE(texts(), QStringList{"<beep>"});
    }

    // Builds a small tree. A Provider that has children is walked into instead of being hooked
    // itself, so owner stays unhooked, while inner, two levels down, and the plain ClientDataSet
    // get their handlers.
    void componentsThatOwnComponentsAreWalkedInto()
    {
        setCommandLine({});
        Tfprincipalkvarel w;
        QObject tree;
        auto* owner = new Provider(&tree, "owner", nullptr);
        new QObject(owner);
        // inner's parent is the QObject created just above; the tree owns every object and deletes
        // them when the test ends.
        auto* inner = new Provider(owner->children().first(), "inner", nullptr);
        auto* plain = new ClientDataSet(&tree, "plain", "none");
        w.ConfigurarProviders(&tree);
        QVERIFY(!owner->OnUpdateError);
        QVERIFY(inner->OnUpdateError);
        QVERIFY(plain->OnPostError && plain->OnEditError && plain->OnDeleteError);
    }

    void failedPostIsOneBeepAndNothingElse()
    {
        auto w = start(commandLine("001"));
        QVERIFY(w->CSubemp->Active());
        const int rows = w->CSubemp->RecordCount();
        shown.clear();
        bool after = false;
        // Post throws because SUCU_ID is required, so the lambda stops before setting after. The
        // failure then shows as one beep, no log line and an unchanged row count.
        guarded(w.get(), [&] {
            w->CSubemp->Insert();
            w->CSubempSUCU_NOMBRE->SetAsString("Nueva");
            w->CSubemp->Post();   // SUCU_ID is required
            after = true;
        });
        QVERIFY(!after);
        QCOMPARE(texts(), QStringList{"<beep>"});
        QVERIFY(errorLogText().isEmpty());
        QCOMPARE(w->CSubemp->RecordCount(), rows);
    }

    // Last: a dialog that ends without OK terminates the application.
    void dialogModeEndsWithoutOk()
    {
        // Three arguments make the window ask for access through the dialog instead of logging in
        // directly.
        setCommandLine({"srv", "usr", "pw"});   // fewer than four: dialog mode
        auto w = std::make_unique<Tfprincipalkvarel>();
        QWidget* dialogOwner = nullptr;
        bool dialogModal = false;
        // After 100 ms the timer records the access dialog's parent and modality, then cancels it.
        // If the dialog does not exist yet, dialogOwner stays null and the owner check fails.
        QTimer::singleShot(100, [&] {
            if (!faccesokvarel) return;
            dialogOwner = faccesokvarel->parentWidget();
            dialogModal = faccesokvarel->isModal() && faccesokvarel->isVisible();
            faccesokvarel->setModalResult(mrCancel);
        });
        w->show();
        // Polls until the application reports termination, which only happens after the dialog is
        // cancelled.
        QTRY_VERIFY(Application::instance()->Terminated());
        QCOMPARE(dialogOwner, static_cast<QWidget*>(w.get()));
        QVERIFY(dialogModal);
        QVERIFY(!w->DbGeneral->Connected());
        QVERIFY(w->SerOri1->text().isEmpty());
    }
};

TESSOMAR_TEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
