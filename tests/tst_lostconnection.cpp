// The server killed under the real main window: during a run and while the
// window is idle. Once the server is back the next run and the next company
// choice work, and the window tears down cleanly.
#include "appfolder.h"
#include "firebirdserver.h"
#include "testmain.h"
#include "testwindow.h"

#include <QTemporaryDir>
#include <memory>

namespace {

constexpr int kRows = 3000;

// Kills the server at the n-th paint of a widget, the progress bar that the
// run paints as it walks.
class KillAtPaint : public QObject {
public:
    KillAtPaint(QWidget* widget, FirebirdServer& server, int paint)
        : QObject(widget), server_(server), paint_(paint)
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && watched == parent() && ++paints_ == paint_)
            server_.kill();
        return false;
    }
    int paints() const { return paints_; }
private:
    FirebirdServer& server_;
    int paint_;
    int paints_ = 0;
};

} // namespace

class LostConnectionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FirebirdServer> server;
    std::unique_ptr<QTemporaryDir> folderDir;
    std::unique_ptr<TestAppFolder> folder;
    QString root;
    QList<Dialogs::Shown> shown;

    std::unique_ptr<Tfprincipalkvarel> window()
    {
        auto w = std::make_unique<Tfprincipalkvarel>();
        w->primeravez = false;   // no access dialog: the test logs in
        w->show();               // the run paints a visible window only
        if (!QTest::qWaitForWindowExposed(w.get())) qFatal("the window is not shown");
        const QByteArray entry = server->serverEntry(root).toLatin1();
        const QByteArray password = server->password().toLatin1();
        logIn(*w, entry, password, entry, password);
        w->NroOp->setText("21");
        setRunDates(*w);
        return w;
    }

    // "Enviar" as the window's message handling runs it.
    static void enviar(Tfprincipalkvarel& w)
    {
        guarded(&w, [&] { w.SpeedButton1Click(&w); });
    }

    QStringList branches(Tfprincipalkvarel& w)
    {
        QStringList items;
        for (int i = 0; i < w.CboAgencia->count(); ++i) items << w.CboAgencia->itemText(i);
        return items;
    }

private slots:
    void initTestCase()
    {
        // A fixture that cannot be built fails the test program's tests, not the program.
        try {
        useTestFormats(shown);

        server = std::make_unique<FirebirdServer>();
        folderDir = std::make_unique<QTemporaryDir>();
        folder = std::make_unique<TestAppFolder>(folderDir->path() + "/app");
        root = server->dataRoot();
        server->execute(server->createGeneral(root),
                        "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('001', 'Origen');"
                        "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('002', 'Otra');");
        server->execute(server->createCompany(root, "001"), purchaseInvoices(kRows, "'2026-12-02'"));
        server->execute(server->createCompany(root, "900"), purchaseInvoices(kRows));
        server->execute(server->createCompany(root, "002"),
                        "INSERT INTO SUCURSALES (SUCU_ID, SUCU_NOMBRE) VALUES (1, 'Norte');"
                        "INSERT INTO SUCURSALES (SUCU_ID, SUCU_NOMBRE) VALUES (2, 'Sur');");
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void cleanupTestCase() { server.reset(); }

    void init() { shown.clear(); }

    // The server dies during the walk; the handler reports it. After the
    // server is back, "Enviar" runs in full, another company connects, or
    // "Cancelar" closes the window; the window then goes away cleanly.
    void killedDuringARun_data()
    {
        QTest::addColumn<QString>("after");
        QTest::newRow("Enviar") << "Enviar";
        QTest::newRow("another company") << "company";
        QTest::newRow("Cancelar") << "Cancelar";
    }

    void killedDuringARun()
    {
        try {
        QFETCH(QString, after);
        auto w = window();
        QVERIFY(w->DbCia->Connected());
        folder->removeFile("comparacion21.txt");
        folder->removeFile("ERRORES.TXT");
        auto* killer = new KillAtPaint(w->ProgressBar1, *server, 3);
        enviar(*w);
        QVERIFY2(killer->paints() >= 3, qPrintable(QString::number(killer->paints())));
        delete killer;
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].text.contains("connection"), qPrintable(shown[0].text));
        QCOMPARE(folder->lines("ERRORES.TXT").size(), 1);
        const QByteArray partial = folder->readFile("comparacion21.txt");
        QVERIFY(partial.isEmpty() || partial.endsWith("\r\n"));
        QVERIFY(folder->lines("comparacion21.txt").size() < kRows);

        server->restart();
        shown.clear();
        if (after == "Enviar") {
            folder->removeFile("comparacion21.txt");
            enviar(*w);
            QCOMPARE(shown.size(), 0);
            const QList<QByteArray> lines = folder->lines("comparacion21.txt");
            QCOMPARE(lines.size(), kRows);
            QCOMPARE(lines.last(), QByteArray("FC003000,02/12/2026,3000,3000"));
            QVERIFY(!w->DbCia->Connected() && !w->DBEnvio->Connected());
        } else if (after == "company") {
            guarded(w.get(), [&] { w->LCiaOri->setKeyValue("002"); });
            QCOMPARE(shown.size(), 0);
            QCOMPARE(branches(*w), (QStringList{"Todas", "Norte", "Sur"}));
            QVERIFY(w->DbCia->Connected());
        } else {
            guarded(w.get(), [&] { w->SpeedButton2Click(w.get()); });
            QVERIFY(!w->isVisible());
            QCOMPARE(shown.size(), 0);
        }
        w.reset();
        QCOMPARE(shown.size(), 0);
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }

    // The server restarts while the window is idle; the next company choice
    // and the next run work.
    void idleRestart()
    {
        try {
        auto w = window();
        server->restart();
        guarded(w.get(), [&] { w->LCiaOri->setKeyValue("002"); });
        QCOMPARE(shown.size(), 0);
        QCOMPARE(branches(*w), (QStringList{"Todas", "Norte", "Sur"}));
        guarded(w.get(), [&] { w->LCiaOri->setKeyValue("001"); });
        folder->removeFile("comparacion21.txt");
        enviar(*w);
        QCOMPARE(shown.size(), 0);
        QCOMPARE(folder->lines("comparacion21.txt").size(), kRows);
        server->restart();
        w.reset();
        QCOMPARE(shown.size(), 0);
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }
};

TESSOMAR_TEST_MAIN(LostConnectionTest)
#include "tst_lostconnection.moc"
