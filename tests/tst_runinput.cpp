// Input that reaches the main window while a run walks its audit rows is
// discarded: neither the run's own repaints nor the message loop after the
// run deliver it, so a second click on "Enviar" or keys typed meanwhile do
// nothing. Other windows keep their input.
#include "appfolder.h"
#include "firebirdserver.h"
#include "testmain.h"
#include "testwindow.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace {

// Runs `act` once, at the first paint of `watched` while it is visible.
class AtFirstPaint : public QObject {
public:
    AtFirstPaint(QWidget* watched, std::function<void()> act)
        : watched_(watched), act_(std::move(act))
    {
        watched_->installEventFilter(this);
    }
    bool done() const { return done_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == watched_ && e->type() == QEvent::Paint && !done_ && watched_->isVisible()) {
            done_ = true;
            act_();
        }
        return false;
    }

private:
    QWidget* watched_;
    std::function<void()> act_;
    bool done_ = false;
};

void postClick(QObject* receiver, QPointF at)
{
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(receiver, new QMouseEvent(type, at, at, at, Qt::LeftButton,
                                                              type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                               : Qt::NoButton,
                                                              Qt::NoModifier));
}

void postKey(QObject* receiver, Qt::Key key, const QString& text)
{
    QCoreApplication::postEvent(receiver, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(receiver, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

} // namespace

class TstRunInput : public QObject {
    Q_OBJECT

    std::unique_ptr<FirebirdServer> server;
    QTemporaryDir tmp;
    std::unique_ptr<TestAppFolder> folder;
    QString originRoot;
    QList<Dialogs::Shown> shown;
    const QList<QByteArray> oneRun{"FC01000001,02/12/2026,10,No encontrado", "FC01000002,03/12/2026,20,No encontrado",
                                   "FC01000003,04/12/2026,30,No encontrado"};

    std::unique_ptr<Tfprincipalkvarel> window()
    {
        auto w = loggedInWindow(*server, originRoot, *server, originRoot);
        w->primeravez = false;   // no access dialog: the login is set here
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowExposed(w.get()))
            qFatal("window not exposed");
        w->CiaDes->setFocus();
        return w;
    }

private slots:
    void initTestCase()
    {
        // A fixture that cannot be built fails the test program's tests, not the program.
        try {
        QVERIFY(tmp.isValid());
        useTestFormats(shown);
        setCommandLine({});
        folder = std::make_unique<TestAppFolder>(tmp.filePath("app"));

        server = std::make_unique<FirebirdServer>();
        originRoot = server->dataRoot();
        server->execute(server->createGeneral(originRoot),
                        "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('001', 'Origen');");
        QString o;
        for (int i = 1; i <= 3; ++i)
            o += QStringLiteral("INSERT INTO FACTURAS_COMPRA (FACO_ID, PREF_PRE, FACO_NUMERO, FACO_TOTAL) "
                                "VALUES (%1, 'FC01', '00000%1', %3);"
                                "INSERT INTO AUDITORIA (AUDI_ID, AUDI_FECHA, AUDI_HORA, TIDO_COD, AUDI_IDDOC, "
                                "AUDI_OPER, AUDI_COD) VALUES (%1, '2026-12-0%2', '10:00', 21, %1, 'I', "
                                "'FC0100000%1');").arg(i).arg(i + 1).arg(i * 10);
        server->execute(server->createCompany(originRoot, "001"), o);
        server->createCompany(originRoot, "900");
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void cleanupTestCase() { server.reset(); }

    void init()
    {
        shown.clear();
        folder->removeFile("comparacion21.txt");
    }

    void inputDuringARunIsDiscarded_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("click posted to the button") << "button";       // a repaint of the run delivers it
        QTest::newRow("click posted to the window") << "window";       // the message loop after the run
        QTest::newRow("click from the window system") << "system";     // delivered at once
        QTest::newRow("keys posted to the box and the window") << "keys";
    }

    void inputDuringARunIsDiscarded()
    {
        QFETCH(QString, input);
        auto w = window();
        SpeedButton* enviar = w->SpeedButton1;
        const QPointF inButton = enviar->rect().center();
        const QPointF inWindow = enviar->mapTo(w.get(), inButton.toPoint());
        AtFirstPaint during(w->Edit1, [&] {
            if (input == "button")
                postClick(enviar, inButton);
            else if (input == "window")
                postClick(w->windowHandle(), inWindow);
            else if (input == "system")
                QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, inWindow.toPoint());
            else {
                postKey(w->CiaDes, Qt::Key_1, "1");
                postKey(w->windowHandle(), Qt::Key_2, "2");
            }
        });
        QTest::mouseClick(enviar, Qt::LeftButton);
        QVERIFY(during.done());
        QTest::qWait(100);   // the message loop after the run
        QCOMPARE(folder->lines("comparacion21.txt"), oneRun);
        QCOMPARE(w->CiaDes->text(), QString("900"));
        QVERIFY(shown.isEmpty());

        // The window takes input again.
        QTest::mouseClick(enviar, Qt::LeftButton);
        QCOMPARE(folder->lines("comparacion21.txt"), oneRun + oneRun);
        QTest::keyClick(w->CiaDes, Qt::Key_End);
        QTest::keyClick(w->CiaDes, Qt::Key_1);
        QCOMPARE(w->CiaDes->text(), QString("9001"));
    }

    // A message box shown during a run takes its input.
    void otherWindowsKeepInput()
    {
        auto w = window();
        QLineEdit other;
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        InputBlock block(w.get());
        QTest::keyClick(&other, Qt::Key_A);
        QTest::keyClick(w->CiaDes, Qt::Key_A);
        QCOMPARE(other.text(), QString("a"));
        QCOMPARE(w->CiaDes->text(), QString("900"));
    }
};

TESSOMAR_TEST_MAIN(TstRunInput)
#include "tst_runinput.moc"
