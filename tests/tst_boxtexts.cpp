// What the boxes show: message boxes show their text as plain text, and date
// boxes read back the date they show in every locale.
#include "testmain.h"

#include "platform/formats.h"
#include "platform/widgets.h"

#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>

class BoxTextsTest : public QObject {
    Q_OBJECT

private slots:
    // Every real box shows its text as plain text: markup in a server entry
    // is shown as typed and loads nothing.
    void boxesShowPlainText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("plain") << int(Dialogs::Plain);
        QTest::newRow("error") << int(Dialogs::Error);
        QTest::newRow("application error") << int(Dialogs::ApplicationError);
    }

    void boxesShowPlainText()
    {
        QFETCH(int, kind);
        const QString text = "I/O error during \"open\" operation for file \"/srv/<b>x</b><img src=\"/nada.png\">"
                             "/datos/general.fdb\"";
        const Dialogs::Observer saved = Dialogs::observer();
        Dialogs::setObserver(nullptr);
        Qt::TextFormat format = Qt::AutoText, labelFormat = Qt::AutoText;
        QString label;
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            QWidget* w = QApplication::activeModalWidget();
            if (auto* m = qobject_cast<QMessageBox*>(w)) {
                format = m->textFormat();
                if (auto* l = m->findChild<QLabel*>("qt_msgbox_label")) {
                    labelFormat = l->textFormat();
                    label = l->text();
                }
            }
            w->close();
        });
        switch (Dialogs::Kind(kind)) {
        case Dialogs::Plain: Dialogs::ShowMessage(text); break;
        case Dialogs::Error: Dialogs::ErrorMessage(text); break;
        default: Dialogs::ApplicationErrorBox(text); break;
        }
        Dialogs::setObserver(saved);
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(labelFormat, Qt::PlainText);
        QCOMPARE(label, text);
    }

    // In locales whose short date has characters outside Latin-1 (the
    // right-to-left mark, "г."), a date box reads back the date it shows,
    // and the file text of a date has '?' for each such character. Each
    // locale runs in a child process, generated into a private folder.
    void datesInEveryLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("beyondLatin1");
        QTest::newRow("bg_BG") << "bg_BG" << true;
        QTest::newRow("ar_SA") << "ar_SA" << true;
        QTest::newRow("es_ES") << "es_ES" << false;
    }

    void datesInEveryLocale()
    {
        if (qEnvironmentVariableIsSet("TESSOMAR_LOCALE_CHILD")) QSKIP("parent only");
        QFETCH(QString, locale);
        QFETCH(bool, beyondLatin1);
        static QTemporaryDir locales;
        const QString name = locale + ".UTF-8";
        if (!QFile::exists(locales.filePath(name))) {
            QProcess def;
            def.start("localedef", {"-i", locale, "-f", "UTF-8", locales.filePath(name)});
            if (!def.waitForFinished(60000) || def.exitCode() != 0)
                QSKIP(qPrintable("localedef cannot make " + name + ": " + def.readAllStandardError()));
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TESSOMAR_LOCALE_CHILD", beyondLatin1 ? "1" : "0");
        env.insert("LOCPATH", locales.path());
        env.insert("LC_ALL", name);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"localeChild"});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("PASS   : BoxTextsTest::localeChild()"), output.constData());
    }

    void localeChild()
    {
        if (!qEnvironmentVariableIsSet("TESSOMAR_LOCALE_CHILD")) QSKIP("child only");
        QVERIFY(std::setlocale(LC_ALL, ""));   // the generated locale is there
        SystemFormats& f = SystemFormats::instance();
        f.loadFromLocale();
        const QString shown = f.dateString(QDate(2026, 12, 15));
        qInfo("%s: %s", qPrintable(f.shortDateFormat), qPrintable(shown));
        const bool beyond = std::any_of(shown.begin(), shown.end(), [](QChar c) { return c.unicode() > 0xFF; });
        QCOMPARE(beyond, qgetenv("TESSOMAR_LOCALE_CHILD") == "1");

        DateBox d;
        d.setValue(QDateTime(QDate(2026, 12, 15), QTime(0, 0)));
        QCOMPARE(d.text(), shown);
        QCOMPARE(d.AsDate(), QDate(2026, 12, 15));
        // As the operator retypes what the box shows.
        d.clear();
        d.setText(shown);
        QCOMPARE(d.AsDate(), QDate(2026, 12, 15));

        // In a file, each character beyond Latin-1 is one '?'.
        QByteArray expected;
        for (QChar c : shown) expected += c.unicode() > 0xFF ? '?' : char(c.unicode());
        QCOMPARE(f.dateText(QDate(2026, 12, 15)), expected);
        QCOMPARE(singleByte(shown), expected);
    }
};

TESSOMAR_TEST_MAIN(BoxTextsTest)
#include "tst_boxtexts.moc"
