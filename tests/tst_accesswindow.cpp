// The access dialog as a window among others: activation coming back from
// another program or from one of the program's own boxes, F2 and Esc while a
// server list is open, and the dialog's font reaching its controls. The
// origin server is a local folder, opened by the embedded engine.
#include "access/ctrlaccesokvarel.h"
#include "app/principalkvarel.h"
#include "appfolder.h"
#include "firebirdserver.h"
#include "testmain.h"

#include <QAbstractItemView>
#include <QPointer>
#include <QTemporaryDir>
#include <QWindow>
#include <memory>

class TstAccessWindow : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<TestAppFolder> app_;
    QByteArray server_;   // the one entry of SERVIDORES.cfg
    Tfprincipalkvarel* main_ = nullptr;
    QPointer<Tfaccesokvarel> dialog_;
    QList<Dialogs::Shown> shown_;

    Tfaccesokvarel* openDialog()
    {
        faccesokvarel = new Tfaccesokvarel(main_);
        dialog_ = faccesokvarel;
        dialog_->show();
        dialog_->activateWindow();
        if (!QTest::qWaitFor([this] { return dialog_ && dialog_->Tusua->hasFocus(); }))
            qWarning("the dialog did not put the focus in Tusua");
        return dialog_;
    }
    // Keys reach an open list as they reach the active popup: its focused
    // widget.
    static void pressInList(Qt::Key key)
    {
        QWidget* popup = QApplication::activePopupWidget();
        QVERIFY(popup);
        QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, key);
    }
    static void activate(QWidget* w)
    {
        w->activateWindow();
        QVERIFY(QTest::qWaitFor([w] { return w->isActiveWindow(); }));
    }

private slots:
    void initTestCase()
    {
        // A fixture that cannot be built fails the test program's tests, not the program.
        try {
        QVERIFY(dir_.isValid());
        const QString root = dir_.filePath(QStringLiteral("servidor"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/datos")));
        createEmbeddedDatabase(root + QStringLiteral("/datos/general.fdb"), QStringLiteral("general.sql"));
        server_ = root.toLatin1();
        app_ = std::make_unique<TestAppFolder>(dir_.filePath(QStringLiteral("app")));
        app_->writeFile(QStringLiteral("SERVIDORES.cfg"), server_ + "\r\n");
        Dialogs::setObserver([this](const Dialogs::Shown& s) { shown_.append(s); });
        main_ = new Tfprincipalkvarel;
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void cleanupTestCase() { delete main_; }

    void init()
    {
        main_->DbGeneral->Close();
        main_->usuarioorigen.clear();
        shown_.clear();
    }

    void cleanup()
    {
        delete dialog_.data();
        QTest::qWait(0);
        QVERIFY(!Application::instance()->Terminated());
    }

    // Back from another program the focus stays where it was; back from
    // another window of the program it goes to Tusua.
    void activationKeepsOrMovesTheFocus()
    {
        Tfaccesokvarel* d = openDialog();
        d->Usrdest->setFocus();
        QTest::keyClicks(d->Usrdest, "ana");

        QWindow otherProgram;   // a window that no widget of the program owns
        otherProgram.show();
        otherProgram.requestActivate();
        QTRY_VERIFY(!QApplication::activeWindow());
        activate(d);
        QTest::qWait(20);
        QVERIFY(d->Usrdest->hasFocus());
        pressKey(d, Qt::Key_X);
        QCOMPARE(d->Usrdest->text(), QStringLiteral("anax"));
        QVERIFY(d->Tusua->text().isEmpty());

        QWidget box;   // one of the program's own windows
        box.show();
        activate(&box);
        box.close();
        activate(d);
        QTRY_VERIFY(d->Tusua->hasFocus());
    }

    // With a server list open: Esc closes the list and nothing else; F2
    // closes it and logs in.
    void keysWithAServerListOpen()
    {
        Tfaccesokvarel* d = openDialog();
        QTest::keyClicks(d->Tusua, "sysdba");
        d->Servidor->setFocus();
        d->Servidor->showPopup();
        QTRY_VERIFY(d->Servidor->view()->isVisible());

        pressInList(Qt::Key_Escape);
        QTRY_VERIFY(!d->Servidor->view()->isVisible());
        QVERIFY(dialog_ && d->isVisible());
        QVERIFY(!Application::instance()->Terminated());
        QCOMPARE(d->Servidor->currentText(), QString::fromLatin1(server_));

        d->ServDest->setFocus();
        d->ServDest->showPopup();
        QTRY_VERIFY(d->ServDest->view()->isVisible());
        pressInList(Qt::Key_F2);
        QVERIFY2(shown_.isEmpty(), shown_.isEmpty() ? "" : qPrintable(shown_.first().text));
        QVERIFY(!d->ServDest->view()->isVisible());
        QVERIFY(main_->DbGeneral->Connected());
        QCOMPARE(main_->usuarioorigen, QByteArray("SYSDBA"));
        QCOMPARE(main_->servidordestino, server_);
        QCOMPARE(d->ModalResult(), int(mrOk));
    }

    // The dialog's font, not the application's, in the labels, group boxes
    // and boxes; a label ends before its box begins.
    void fontReachesTheControls()
    {
        Tfaccesokvarel* d = openDialog();
        const QFont dialogFont = d->font();
        QCOMPARE(dialogFont.family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(dialogFont.pointSize(), 8);
        const QList<QWidget*> controls{d->GroupBox1, d->GroupBox2, d->Label1, d->Label3, d->Label4, d->Label2,
                                       d->Label5,    d->Label6,    d->Servidor, d->Tusua, d->TClave, d->ServDest,
                                       d->Usrdest,   d->Clavedest};
        for (QWidget* w : controls) {
            QCOMPARE(w->font().family(), dialogFont.family());
            QCOMPARE(w->font().pointSize(), 8);
        }
        QCOMPARE(d->SpeedButton1->font().family(), QStringLiteral("Arial Narrow"));
        QCOMPARE(d->Panel2->font().family(), QStringLiteral("Arial"));
        for (QLabel* l : {d->Label1, d->Label3, d->Label4, d->Label2, d->Label5, d->Label6})
            QVERIFY2(l->geometry().right() < d->Servidor->x(), qPrintable(l->objectName()));
    }
};

TESSOMAR_TEST_MAIN(TstAccessWindow)
#include "tst_accesswindow.moc"
