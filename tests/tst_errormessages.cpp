/*
 * Checks two message helpers with data-driven rows: quotedPart, which pulls the quoted text out of
 * a database error message, and mensajeParaExcepcion, which maps such a message to a Spanish user
 * text. Each _data slot fills a table of message and expected result. The slot of the same name
 * runs once per row through QFETCH and QCOMPARE.
 */
#include <QtTest>

#include "access/errormessages.h"

class TstErrorMessages : public QObject {
    Q_OBJECT
private slots:
    void quoted_data();
    void quoted();
    void message_data();
    void message();
};

void TstErrorMessages::quoted_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    // Only the text between the first pair of quotes is expected. The rows below show that fewer
    // than two quotes give an empty result and that a third quote is ignored.
    QTest::newRow("two quotes") << "I/O error for file \"/d/x.fdb\" Error while" << "/d/x.fdb";
    QTest::newRow("none") << "no quotes" << "";
    QTest::newRow("one") << "one \" only" << "";
    // The first pair encloses nothing, so the result is empty even though a later pair holds c.
    // Only the first pair is ever used.
    QTest::newRow("adjacent") << "a \"\" b \"c\"" << "";
    QTest::newRow("more than two") << "\"a\" \"b\" \"c\"" << "a";
    QTest::newRow("at the edges") << "\"whole\"" << "whole";
    QTest::newRow("empty") << "" << "";
}

void TstErrorMessages::quoted()
{
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QCOMPARE(quotedPart(message), expected);
}

void TstErrorMessages::message_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");

    const QString badLogin = QStringLiteral("El nombre de Usuario o la clave son incorrectas.");
    const QString file = QStringLiteral("No se encontró el archivo o la ruta ");
    const QString host = QStringLiteral("No se encontró el equipo servidor con nombre ");
    const QString other = QStringLiteral("Se presento el siguiente error: ");

    QTest::newRow("login")
        << "Your user name and password are not defined. Ask your database administrator"
        << badLogin;
    // These rows fix the order of the probes. The login text is checked before the file text, and
    // the file text before the network text. Anything else falls to the generic prefix followed by
    // the whole message.
    QTest::newRow("login wins over file")
        << "I/O error for file \"x\". Your user name and password are not defined" << badLogin;
    QTest::newRow("file with name")
        << "I/O error for file \"/srv/datos/general.fdb\"\nError while trying to open file"
        << file + "/srv/datos/general.fdb";
    QTest::newRow("file without quotes") << "I/O error for file" << file;
    QTest::newRow("file with one quote") << "I/O error for file \"abc" << file;
    // The file text wins, but the name appended is the first quoted part of the whole message,
    // here the host h, not the file f.
    QTest::newRow("file wins over network")
        << "Unable to complete network request to host \"h\". I/O error for file \"f\"" << file + "h";
    QTest::newRow("network with host")
        << "Unable to complete network request to host \"srv9\".\nFailed to establish a connection."
        << host + "srv9";
    QTest::newRow("network without quotes") << "Unable to complete network request" << host;
    // Matching is case-sensitive. A lower-case start misses the network probe and gets the generic
    // text with the message unchanged.
    QTest::newRow("probe letter case counts")
        << "unable to complete network request to host \"srv9\""
        << other + "unable to complete network request to host \"srv9\"";
    QTest::newRow("other") << "Division by zero, twice" << other + "Division by zero, twice";
    // An empty message still gets the generic prefix, with nothing after it.
    QTest::newRow("empty") << "" << other;
}

void TstErrorMessages::message()
{
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QCOMPARE(mensajeParaExcepcion(message), expected);
}

QTEST_GUILESS_MAIN(TstErrorMessages)
#include "tst_errormessages.moc"
