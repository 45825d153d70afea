// The forms layer and the controls: exception routing, activation, modal
// results, closing, key preview, message boxes, command line, and the boxes.
#include "firebirdserver.h"
#include "testmain.h"

#include "platform/datasets.h"
#include "platform/formats.h"
#include "platform/widgets.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWindow>
#include <stdexcept>

namespace {

// A form that records which of its handlers ran and in what order into log, records each key its
// key handler saw into keys, and lets a test choose the close action, a key to swallow and code to
// run on activation.
class ProbeForm : public Form {
public:
    explicit ProbeForm(QWidget* owner = nullptr)
        : Form(owner)
    {
        // The line edit is the child control that the key preview and Esc/Enter tests type into.
        edit = new QLineEdit(this);
        edit->setObjectName("edit");
        // created() is called as the last step of the constructor, after the child edit exists, so
        // FormCreate can rely on it; the test expects log to hold "create" as soon as construction
        // returns.
        created();
    }
    ~ProbeForm() override
    {
        // destroying() runs before destroyedFlag is set, while the members are still alive.
        destroying();
        // Lets a test learn that the form was deleted, as closeActionFreeDeletesTheForm does when
        // the form deletes itself.
        if (destroyedFlag) *destroyedFlag = true;
    }

    QLineEdit* edit;
    QStringList log;
    QList<int> keys;
    // Key code that FormKeyDown turns into 0; -1 matches no key, so by default every key passes
    // through.
    int swallowKey = -1;
    // Copied into the action by FormClose; caHide closes by hiding, caNone keeps the form open,
    // caFree deletes it.
    CloseAction closeAction = CloseAction::caHide;
    // Runs at the end of FormActivate, which is where the tests call ShowModal, close, reject or
    // setModalResult while a modal loop is running.
    std::function<void(ProbeForm*)> onActivate;
    bool* destroyedFlag = nullptr;

    void FormCreate(QObject*) override { log << "create"; }
    void FormActivate(QObject*) override
    {
        log << "activate";
        if (onActivate) onActivate(this);
    }
    void FormClose(QObject*, CloseAction& action) override
    {
        log << "close";
        action = closeAction;
    }
    // Runs only while KeyPreview is on; each key is recorded before the swallow check, so a
    // swallowed key still appears in keys.
    void FormKeyDown(QObject*, int& key, Qt::KeyboardModifiers) override
    {
        keys << key;
        // Setting the key to 0 keeps it from the focused control; with swallowKey = Key_C, typing
        // "abc" leaves "ab" in the edit.
        if (key == swallowKey) key = 0;
    }
};

// Throws from its event handler when it receives a posted event.
class Thrower : public QObject {
public:
    std::function<void()> action;
    int handled = 0;
    // Only QEvent::User is handled here; every other event goes to QObject::event.
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User) return QObject::event(e);
        // Counted before the action runs, so an event whose action throws is still counted.
        ++handled;
        // action is read when the event is delivered, not when it was posted, so replacing it
        // between post and settle changes what that event runs.
        action();
        return true;
    }
};

} // namespace

class FormsTest : public QObject {
    Q_OBJECT

    QList<Dialogs::Shown> shown;
    // Filled by the application exception handler set in initTestCase; init clears it before each
    // test.
    QStringList caught;   // "<class>:<message>" of each exception the event received

    // The event is posted, not sent, so the handler runs, and may throw, only inside the event
    // loop during settle.
    void post(Thrower* t) { QCoreApplication::postEvent(t, new QEvent(QEvent::User)); }
    // Five rounds let events that other events post, such as the activation queued after a show,
    // be delivered before the checks.
    void settle()
    {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        // A fixture that cannot be built fails the test program's tests, not the program.
        try {
        // Every dialog goes to the observer as a Dialogs::Shown record, so tests read shown and no
        // box appears, until a test clears the observer.
        Dialogs::setObserver([this](const Dialogs::Shown& s) { shown << s; });
        Application::instance()->setOnException([this](QObject*, const Exception& e) {
            // The dynamic_cast tells database errors from the rest: an EDatabaseError "x" is
            // logged as "db:x", anything else as "plain:x".
            const char* kind = dynamic_cast<const EDatabaseError*>(&e) ? "db" : "plain";
            caught << QString::fromLatin1(kind) + ':' + e.Message();
        });
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void init()
    {
        shown.clear();
        caught.clear();
    }

    void exceptionsLeavingHandlersReachTheEvent()
    {
        Thrower t;
        t.action = [] { throw EDatabaseError("db failure"); };
        post(&t);
        settle();
        // A single entry shows the exception went to the handler once and did not leave the event
        // loop.
        QCOMPARE(caught, QStringList{"db:db failure"});

        // The silent abort is dropped; a standard exception arrives wrapped.
        t.action = [] { throw EAbort(); };
        post(&t);
        t.action = [] {};
        settle();
        t.action = [] { throw std::runtime_error("plain failure"); };
        post(&t);
        settle();
        // After the EAbort event, only the runtime_error adds an entry; it reaches the handler as
        // an Exception, marked "plain", with its message kept.
        QCOMPARE(caught, (QStringList{"db:db failure", "plain:plain failure"}));
        // The loop went on delivering.
        QCOMPARE(t.handled, 3);
    }

    void withoutAnEventTheErrorBoxReports()
    {
        Application* app = Application::instance();
        // Saved and restored so the later tests keep the recording handler.
        const ExceptionEvent saved = app->onException();
        app->setOnException(nullptr);
        // With no handler, the exception is reported through Dialogs as an Error box carrying its
        // message.
        app->HandleException(nullptr, Exception("sin manejador"));
        // EAbort shows no box, which is why exactly one dialog is expected.
        app->HandleException(nullptr, EAbort());
        app->setOnException(saved);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Error);
        QCOMPARE(shown[0].text, QString("sin manejador"));
    }

    void guardedHandsTheFailureOverAndReturns()
    {
        QStringList steps;
        try {
            // guarded runs the lambda and passes what it throws to the application handler, so the
            // code after the call goes on and the catch block never runs.
            guarded(nullptr, [&] {
                steps << "before";
                throw EConvertError("bad date");
            });
            steps << "returned";
        } catch (...) {
            steps << "escaped";
        }
        QCOMPARE(steps, (QStringList{"before", "returned"}));
        // EConvertError is not an EDatabaseError, so it is logged as "plain".
        QCOMPARE(caught, QStringList{"plain:bad date"});
    }

    void creationAndFirstActivation()
    {
        ProbeForm f;
        QCOMPARE(f.log, QStringList{"create"});
        // FormActivate is not called from inside show(); it waits for the event loop, which
        // settle() then runs.
        f.show();
        QCOMPARE(f.log, QStringList{"create"});   // runs after the show, not inside it
        settle();
        QCOMPARE(f.log, (QStringList{"create", "activate"}));

        // Activated again without having lost the activation: nothing.
        QEvent activate(QEvent::WindowActivate);
        // A second WindowActivate while the form still holds the activation must not run
        // FormActivate again.
        QCoreApplication::sendEvent(&f, &activate);
        QCOMPARE(f.log.count("activate"), 1);

        // Becoming the program's active window again after another of its
        // windows runs the handler again.
        f.activateWindow();
        // QTRY_VERIFY waits because activation comes from the window system.
        QTRY_VERIFY(f.isActiveWindow());
        ProbeForm other;
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        f.activateWindow();
        QTRY_VERIFY(f.isActiveWindow());
        QCOMPARE(f.log.count("activate"), 2);

        // A window that no widget of the program owns stands for another
        // program: returning from it runs nothing.
        QWindow foreign;
        foreign.show();
        foreign.requestActivate();
        // QApplication::activeWindow() becomes null because a bare QWindow is no widget of the
        // program.
        QTRY_VERIFY(!QApplication::activeWindow());
        f.activateWindow();
        QTRY_VERIFY(f.isActiveWindow());
        settle();
        // The return from the foreign window leaves the count at 2.
        QCOMPARE(f.log.count("activate"), 2);
    }

    void failureInCreationGoesToTheEvent()
    {
        // FormCreate throws from inside created(), which runs in the constructor; the failure
        // reaches the handler and does not leave the constructor, so f is built.
        struct Failing : Form {
            Failing() { created(); }
            void FormCreate(QObject*) override { throw EDatabaseError("no create"); }
        } f;
        QCOMPARE(caught, QStringList{"db:no create"});
    }

    void modalFormShownFromActivation()
    {
        ProbeForm outer;
        int inner = mrNone;
        outer.onActivate = [&](ProbeForm* self) {
            // The dialog is owned by the outer form and lives only during this handler, so the
            // modal loop runs nested inside the outer form's activation.
            ProbeForm dialog(self);
            // Setting a modal result from the dialog's own activation ends its ShowModal with that
            // value.
            dialog.onActivate = [](ProbeForm* d) { d->setModalResult(mrOk); };
            inner = dialog.ShowModal();
        };
        outer.show();
        settle();
        QCOMPARE(inner, int(mrOk));
    }

    void modalResults_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("expected");
        QTest::newRow("result ok") << "ok" << int(mrOk);
        // Closing through the title bar, here close(), gives mrCancel, the same as reject().
        QTest::newRow("title bar") << "close" << int(mrCancel);
        QTest::newRow("reject") << "reject" << int(mrCancel);
    }

    void modalResults()
    {
        QFETCH(QString, how);
        QFETCH(int, expected);
        ProbeForm f;
        f.onActivate = [how](ProbeForm* self) {
            if (how == "ok") self->setModalResult(mrOk);
            else if (how == "close") self->close();
            else self->reject();
        };
        // ShowModal returns the result, and ModalResult() still holds it afterwards.
        QCOMPARE(f.ShowModal(), expected);
        QCOMPARE(f.ModalResult(), expected);
        QVERIFY(!f.isVisible());
        // Each of the three ways runs FormClose exactly once and leaves the form hidden.
        QCOMPARE(f.log.count("close"), 1);
    }

    void escAndEnterDoNotCloseByThemselves()
    {
        ProbeForm f;
        bool visibleAfterKeys = false;
        f.onActivate = [&](ProbeForm* self) {
            QTest::keyClick(self->edit, Qt::Key_Escape);
            QTest::keyClick(self->edit, Qt::Key_Return);
            // Escape is also sent to the form itself, not only to the edit.
            QTest::keyClick(self, Qt::Key_Escape);
            visibleAfterKeys = self->isVisible();
            // Only the explicit result ends the modal loop; visibleAfterKeys shows that the keys
            // alone did not.
            self->setModalResult(mrOk);
        };
        QCOMPARE(f.ShowModal(), int(mrOk));
        QVERIFY(visibleAfterKeys);
        QCOMPARE(f.log.count("close"), 1);
    }

    void closeActionNoneKeepsTheFormOpen()
    {
        ProbeForm f;
        bool stayed = false;
        f.closeAction = CloseAction::caNone;
        f.onActivate = [&](ProbeForm* self) {
            self->setModalResult(mrOk);
            // With caNone, setModalResult(mrOk) is turned down: the form stays visible and
            // ModalResult goes back to mrNone.
            stayed = self->isVisible() && self->ModalResult() == mrNone;
            // Changing to caHide first lets the next result close the form, so ShowModal returns
            // mrCancel.
            self->closeAction = CloseAction::caHide;
            self->setModalResult(mrCancel);
        };
        QCOMPARE(f.ShowModal(), int(mrCancel));
        QVERIFY(stayed);
    }

    void closeActionFreeDeletesTheForm()
    {
        bool destroyed = false;
        // Created with new because caFree deletes the form; the QPointer turns null when that
        // happens.
        QPointer<ProbeForm> f = new ProbeForm;
        f->destroyedFlag = &destroyed;
        f->closeAction = CloseAction::caFree;
        f->onActivate = [](ProbeForm* self) { self->close(); };
        QCOMPARE(f->ShowModal(), int(mrCancel));
        // The deletion is posted as DeferredDelete, so it is delivered here before the form is
        // checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(f.isNull());
        QVERIFY(destroyed);
    }

    void keyPreviewSeesKeysFirstAndTheControlStillGetsThem()
    {
        ProbeForm f;
        f.KeyPreview = true;
        f.swallowKey = Qt::Key_C;
        f.show();
        settle();
        // With KeyPreview on, the form sees a, b and c before the edit; c is swallowed, so the
        // edit holds only "ab".
        QTest::keyClicks(f.edit, "abc");
        QCOMPARE(f.edit->text(), QString("ab"));
        QCOMPARE(f.keys, (QList<int>{Qt::Key_A, Qt::Key_B, Qt::Key_C}));
        // A key the control passes on to its parents is previewed once.
        f.keys.clear();
        // QLineEdit does not take Escape, so it goes on to the parents; the form previews it only
        // once, and it does not close the form.
        QTest::keyClick(f.edit, Qt::Key_Escape);
        QCOMPARE(f.keys, QList<int>{Qt::Key_Escape});
        QVERIFY(f.isVisible());

        // With KeyPreview off, FormKeyDown is not called, and "d" reaches the edit.
        f.KeyPreview = false;
        f.keys.clear();
        QTest::keyClicks(f.edit, "d");
        QCOMPARE(f.edit->text(), QString("abd"));
        QVERIFY(f.keys.isEmpty());
    }

    void dialogsGoToTheObserver()
    {
        // The application title becomes the title of the plain message box.
        Application::instance()->Title = "Probe";
        Dialogs::ShowMessage(QString::fromUtf8("Texto ñ"));
        Dialogs::MessageBeep(0);
        Dialogs::ApplicationErrorBox("cannot start");
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown[0].kind, Dialogs::Plain);
        QCOMPARE(shown[0].text, QString::fromUtf8("Texto ñ"));
        QCOMPARE(shown[0].title, QString("Probe"));
        QCOMPARE(shown[1].kind, Dialogs::Beep);
        QCOMPARE(shown[2].kind, Dialogs::ApplicationError);
        // The application error box has its own fixed title and ignores Application::Title.
        QCOMPARE(shown[2].title, QString("Application Error"));
    }

    // The real plain box lies in the middle of the screen, wherever the
    // active window is.
    void plainMessageBoxIsCentredOnTheScreen()
    {
        ProbeForm f;
        f.setGeometry(10, 10, 200, 100);
        f.show();
        f.activateWindow();
        QTRY_VERIFY(f.isActiveWindow());
        const Dialogs::Observer saved = Dialogs::observer();
        // With no observer, ShowMessage opens a real QMessageBox and blocks in its modal loop.
        Dialogs::setObserver(nullptr);
        QRect box;
        QString text;
        bool placed = false;   // an explicit position, which a window manager keeps
        // The zero timer fires inside the message box's modal loop; it records the box and closes
        // it, which lets ShowMessage return.
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            QWidget* w = QApplication::activeModalWidget();
            box = w->frameGeometry();
            // WA_Moved is set only when the widget was given an explicit position.
            placed = w->testAttribute(Qt::WA_Moved);
            if (auto* m = qobject_cast<QMessageBox*>(w)) text = m->text();
            w->close();
        });
        Dialogs::ShowMessage("centrado");
        Dialogs::setObserver(saved);
        QCOMPARE(text, QString("centrado"));
        QVERIFY(placed);
        // The centre is measured against the primary screen, not against the active form at 10,10.
        const QPoint screenCentre = QGuiApplication::primaryScreen()->geometry().center();
        // A tolerance of two pixels allows for rounding when halving odd sizes.
        QVERIFY2((box.center() - screenCentre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("box at %1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // ParamStr is 1-based; a position past the last argument gives an empty string.
        QTest::addColumn<QStringList>("params");   // ParamStr(1..5)
        QTest::newRow("none") << QStringList{} << QStringList{"", "", "", "", ""};
        QTest::newRow("four") << QStringList{"srv", "usr", "pw", "001"} << QStringList{"srv", "usr", "pw", "001", ""};
        // An empty first argument is dropped, so "srv" becomes ParamStr(1); the empty fourth
        // argument in the next row is kept.
        QTest::newRow("empty first skipped")
            << QStringList{"", "srv", "usr", "pw", "001"} << QStringList{"srv", "usr", "pw", "001", ""};
        QTest::newRow("empty fourth") << QStringList{"srv", "usr", "pw", ""} << QStringList{"srv", "usr", "pw", "", ""};
        QTest::newRow("blanks kept") << QStringList{"a b", "c\\d"} << QStringList{"a b", "c\\d", "", "", ""};
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, params);
        setCommandLine(arguments);
        // ParamStr gives bytes in the local encoding, so they are decoded with fromLocal8Bit
        // before comparing.
        for (int i = 0; i < params.size(); ++i) QCOMPARE(QString::fromLocal8Bit(ParamStr(i + 1)), params[i]);
        // Cleared so that later tests see no arguments.
        setCommandLine({});
    }

    // --- Controls ---------------------------------------------------------------------

    void serverBoxRaisesOnlyOnChange()
    {
        // The box is read-only, so typing does not change its text; only setTextValue does.
        ServerBox box;
        QVERIFY(box.isReadOnly());
        int changes = 0;
        box.OnChange = [&](QObject*) {
            ++changes;
            throw EDatabaseError("list failed");
        };
        // Setting "" on an empty box is no change, so OnChange does not run.
        box.setTextValue("");
        QCOMPARE(changes, 0);
        // OnChange throws and the handler logs it, but setTextValue still stores the new text.
        box.setTextValue("srv1");   // the setter goes on after the failing handler
        QCOMPARE(box.Text(), QByteArray("srv1"));
        // Setting the same value again raises nothing, so OnChange ran once in all.
        box.setTextValue("srv1");
        QCOMPARE(changes, 1);
        QCOMPARE(caught, QStringList{"db:list failed"});
        QTest::keyClicks(&box, "x");
        QCOMPARE(box.Text(), QByteArray("srv1"));
    }

    void speedButtonRunsItsHandlerGuarded()
    {
        SpeedButton b;
        b.setText("&Enviar");
        int clicks = 0;
        b.OnClick = [&](QObject*) {
            ++clicks;
            throw EDatabaseError("click failed");
        };
        // NoFocus keeps a click on the button from taking the focus from the control being edited.
        QCOMPARE(b.focusPolicy(), Qt::NoFocus);
        QTest::mouseClick(&b, Qt::LeftButton);
        // The click handler's exception reaches the application handler and does not leave the
        // mouse event.
        QCOMPARE(clicks, 1);
        QCOMPARE(caught, QStringList{"db:click failed"});
    }

    void progressBar()
    {
        ProgressBar p;
        p.Step = 1;
        p.setMax(3);
        p.StepIt();
        p.StepIt();
        QCOMPARE(p.Position(), 2);
        // A position past the maximum is clamped: 10 becomes 3.
        p.setPosition(10);
        QCOMPARE(p.Position(), 3);
        // A maximum of -1 and a minimum of 4, above the maximum of 3, are both turned down with
        // EInvalidArgument.
        QVERIFY_THROWS_EXCEPTION(EInvalidArgument, p.setMax(-1));
        QVERIFY_THROWS_EXCEPTION(EInvalidArgument, p.setMin(4));
    }

    void dateBox()
    {
        // The shared short date format decides the text the box shows, so 29 February 2024 shows
        // as "29/02/2024".
        SystemFormats::instance().shortDateFormat = "dd/MM/yyyy";
        DateBox d;
        // An empty box has no value, and AsDate then throws EConvertError.
        QVERIFY(!d.Value());
        QVERIFY_THROWS_EXCEPTION(EConvertError, d.AsDate());
        d.setValue(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)));
        QCOMPARE(d.text(), QString("29/02/2024"));
        // The value keeps the full time down to the millisecond, though the text shows only the
        // date.
        QCOMPARE(*d.Value(), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)));
        d.clearValue();
        QVERIFY(!d.Value());
    }

    void listComboDropsDownOnTyping()
    {
        ListComboBox c;
        c.AutoDropDown = true;
        c.addItems({"Todas", "Norte", "Sur"});
        c.show();
        // With AutoDropDown, typing S selects the first item that starts with S and opens the
        // list.
        QTest::keyClick(&c, Qt::Key_S);
        QCOMPARE(c.currentText(), QString("Sur"));
        QVERIFY(c.view()->isVisible());
        // The popup is closed before the box goes away.
        c.hidePopup();
    }

    void lookupBox()
    {
        try {
        QTemporaryDir dir;
        const QString path = dir.filePath("general.fdb");
        // Rows are inserted out of key order and one has an empty name, which the popup order and
        // change checks depend on.
        createEmbeddedDatabase(path, "general.sql");
        executeEmbedded(path, "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('002', 'Segunda');"
                              "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('001', 'Primera');"
                              "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('003', '');");
        // Every data object is a child of owner and goes away with it at the end of the scope.
        QObject owner;
        auto* db = new IbDatabase(&owner, "Db");
        auto* tr = new IbTransaction(&owner, "Tr", db);
        db->DefaultTransaction = tr;
        db->setDatabaseName(path.toLocal8Bit());
        db->Params.set("User_Name", "SYSDBA");
        auto* table = new Table(&owner, "T", db, "COMPANIA", tr);
        auto* source = new DataSource(&owner, "D", table);

        LookupBox box;
        box.KeyField = "COMP_COD";
        box.ListFields = {"COMP_COD", "COM_NOMBRE"};
        box.ListFieldIndex = 1;
        // Each column gives a title, a width and the smallest and largest widths: column 0 stays
        // at 60 when resized to 200, and column 1 goes back up to 100 when resized to 20.
        box.Columns = {{QString::fromUtf8("Código"), 60, 50, 60}, {"Nombre", 150, 100, 220}};
        box.setListSource(source);
        QStringList changes;
        box.OnChange = [&](QObject*) { changes << QString::fromLatin1(box.Text()); };

        // While the table is closed, the key is stored but no name can be found, so the text stays
        // empty.
        box.setKeyValue("001");   // the list is not open: nothing to show
        QCOMPARE(box.Text(), QByteArray());
        QVERIFY(changes.isEmpty());
        // Opening the table fills in the name for the stored key without raising OnChange.
        table->Open();
        QCOMPARE(box.Text(), QByteArray("Primera"));
        QVERIFY(changes.isEmpty());   // the list opening raises nothing

        box.setKeyValue("002");
        // Repeating the same key raises nothing, so "Segunda" appears once.
        box.setKeyValue("002");
        QCOMPARE(changes, QStringList{"Segunda"});
        // An unknown key empties the text but KeyValue keeps the key as given.
        box.setKeyValue("999");   // not in the list: empties the box
        QCOMPARE(box.Text(), QByteArray());
        QCOMPARE(box.KeyValue(), QByteArray("999"));
        // The text is already empty, so no event is raised.
        box.setKeyValue("998");   // still empty: no event
        QCOMPARE(changes, (QStringList{"Segunda", ""}));
        // A row with an empty name leaves the text empty, which is no change, so no event is
        // raised.
        box.setKeyValue("003");   // a company without a name shows nothing
        QCOMPARE(changes.size(), 2);

        box.show();
        box.showPopup();
        auto* tree = box.findChild<QTreeWidget*>();
        // The drop-down is a top-level window, not a child of the box, so it is found among
        // topLevelWidgets.
        QVERIFY(!tree);   // the drop-down is a window of its own
        QVERIFY(box.popupVisible());
        const auto popups = QApplication::topLevelWidgets();
        QTreeWidget* list = nullptr;
        for (QWidget* w : popups)
            if (auto* t = qobject_cast<QTreeWidget*>(w); t && t->isVisible()) list = t;
        QVERIFY(list);
        QCOMPARE(list->width(), 200);
        QCOMPARE(list->headerItem()->text(0), QString::fromUtf8("Código"));
        QCOMPARE(list->headerItem()->text(1), QString("Nombre"));
        QCOMPARE(list->columnWidth(0), 60);
        QCOMPARE(list->columnWidth(1), 150);
        QCOMPARE(list->topLevelItemCount(), 3);
        // Rows follow the table's own order, so '001' comes first though it was inserted second.
        QCOMPARE(list->topLevelItem(0)->text(0), QString("001"));   // table order (primary key)
        list->header()->resizeSection(0, 200);
        list->header()->resizeSection(1, 20);
        QCOMPARE(list->columnWidth(0), 60);
        QCOMPARE(list->columnWidth(1), 100);

        // The size grip in its corner makes the drop-down wider and taller
        // (or as small as its minimum); the columns keep their widths, and
        // the drop-down opens again at the operator's size.
        const auto drag = [&](QPoint by) {
            // The grip is found by object name and must lie inside the list, at its right edge.
            QWidget* grip = list->findChild<QWidget*>("sizeGrip");
            QVERIFY(grip && grip->isVisible());
            QVERIFY(list->rect().contains(grip->geometry()));
            QVERIFY(grip->geometry().bottomRight().x() >= list->width() - 2);
            const QPoint at = grip->rect().center();
            QTest::mousePress(grip, Qt::LeftButton, {}, at);
            QTest::mouseMove(grip, at + by);
            QTest::mouseRelease(grip, Qt::LeftButton, {}, at + by);
        };
        const QSize opened = list->size();
        drag(QPoint(-500, -500));
        // A drag of -500,-500 shrinks the list only down to its minimum size, which is taller than
        // the header.
        QCOMPARE(list->size(), list->minimumSize());
        QVERIFY(list->minimumHeight() > list->header()->height());
        // The offset is taken from the current, smallest size, so the drag ends at the opening
        // size plus 120 by 40.
        drag(QPoint(opened.width() + 120 - list->width(), opened.height() + 40 - list->height()));
        QCOMPARE(list->size(), opened + QSize(120, 40));
        QCOMPARE(list->columnWidth(0), 60);
        QCOMPARE(list->columnWidth(1), 100);
        box.hidePopup();
        // Reopening keeps the size the operator dragged to.
        box.showPopup();
        QCOMPARE(list->size(), opened + QSize(120, 40));
        // Row 1 is '002' in table order; picking it closes the popup and raises OnChange with its
        // name.
        box.pickRow(1);
        QVERIFY(!box.popupVisible());
        QCOMPARE(box.KeyValue(), QByteArray("002"));
        QCOMPARE(changes.last(), QString("Segunda"));

        // Typing opens the list on the matching row; Enter picks it.
        QTest::keyClick(&box, Qt::Key_P);
        QVERIFY(box.popupVisible());
        QCOMPARE(list->currentItem()->text(1), QString("Primera"));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(box.KeyValue(), QByteArray("001"));
        QCOMPARE(box.Text(), QByteArray("Primera"));
        db->Close();
        // Deleted before owner deletes the database.
        delete tr;   // a transaction goes before its database
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }

    // Closing the main form ends the message loop. Run in a child process,
    // since the terminated state stays for the rest of a program.
    void closingTheMainFormEndsTheLoop()
    {
        // In the child process this same test runs for real; the parent only starts the child and
        // checks its exit code.
        if (qEnvironmentVariableIsSet("TST_FORMS_CHILD")) {
            ProbeForm main;
            Application::instance()->MainForm = &main;
            main.onActivate = [](ProbeForm* self) { self->close(); };
            main.show();
            // A safety timer: if closing the main form does not end the loop, exec returns 3 and
            // the test fails.
            QTimer::singleShot(10000, [] { QCoreApplication::exit(3); });
            QCOMPARE(QApplication::exec(), 0);
            QVERIFY(Application::instance()->Terminated());
            QCOMPARE(main.log, (QStringList{"create", "activate", "close"}));
            return;
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TST_FORMS_CHILD", "1");
        child.setProcessEnvironment(env);
        // Passing the test name makes the child run only this test function.
        child.start(QCoreApplication::applicationFilePath(), {"closingTheMainFormEndsTheLoop"});
        QVERIFY(child.waitForFinished(30000));
        // On failure the child's standard output, which holds the test log, becomes the failure
        // message.
        QVERIFY2(child.exitCode() == 0, child.readAllStandardOutput().constData());
    }

    // Last: the terminated state stays for the rest of the program.
    void terminateEndsModalFormsAndTheLoop()
    {
        ProbeForm f;
        int result = mrNone;
        // Terminate is called from inside the modal form's activation.
        f.onActivate = [](ProbeForm*) { Application::instance()->Terminate(); };
        // ShowModal starts from the timer, so its modal loop runs inside QApplication::exec.
        QTimer::singleShot(0, [&] { result = f.ShowModal(); });
        QTimer::singleShot(10000, [] { QCoreApplication::exit(3); });
        // Terminate ends the modal loop with mrCancel and also ends exec with 0; the timer's exit
        // code 3 would mean it did not.
        QCOMPARE(QApplication::exec(), 0);
        QCOMPARE(result, int(mrCancel));
        QVERIFY(Application::instance()->Terminated());
        QVERIFY(!f.isVisible());
        // Terminate hides the form without running FormClose.
        QVERIFY(!f.log.contains("close"));
        ProbeForm g;
        // Once terminated, ShowModal returns mrCancel at once and the form is never activated.
        QCOMPARE(g.ShowModal(), int(mrCancel));
        QVERIFY(!g.log.contains("activate"));
    }
};

TESSOMAR_TEST_MAIN(FormsTest)
#include "tst_forms.moc"
