/*
 * Prepares a main window for tests in the state a completed login leaves it. useTestFormats fixes
 * the date, time and decimal formats the expected texts use and records every message box shown.
 * logIn opens the general database and fills the window's credential fields and server and company
 * boxes, and setRunDates sets the run's date range. loggedInWindow chains the two on a new window
 * built from two servers' entries and passwords. purchaseInvoices builds an isql script that seeds
 * invoices, with audit rows when a date is given, for a run to go over.
 */
#include "testwindow.h"

#include "firebirdserver.h"
#include "platform/formats.h"
#include "scrambler/utilcodif.h"

void useTestFormats(QList<Dialogs::Shown>& shown)
{
    SystemFormats& f = SystemFormats::instance();
    f.shortDateFormat = "dd/MM/yyyy";
    f.longTimeFormat = "HH:mm:ss";
    f.decimalSeparator = '.';
    // The lambda holds `shown` by reference, so the list must still exist whenever a later message
    // box is shown.
    Dialogs::setObserver([&shown](const Dialogs::Shown& s) { shown.append(s); });
}

void logIn(Tfprincipalkvarel& w, const QByteArray& originEntry, const QByteArray& originPassword,
           const QByteArray& destinationEntry, const QByteArray& destinationPassword, const QByteArray& company)
{
    // The general database path is the origin entry followed by /datos/general.fdb; it opens as
    // SYSDBA with the plain password.
    w.DbGeneral->setDatabaseName(originEntry + "/datos/general.fdb");
    w.DbGeneral->Params.set("User_Name", "SYSDBA");
    w.DbGeneral->Params.set("password", originPassword);
    w.DbGeneral->Open();
    w.usuarioorigen = "SYSDBA";
    // Only the origin password is kept scrambled by Codificar; the destination password below
    // stays plain, as the access dialog tests expect.
    w.claveorigen = Codificar(originPassword);
    w.servidororigen = originEntry;
    w.servidordestino = destinationEntry;
    w.usuariodestino = "SYSDBA";
    w.clavedestino = destinationPassword;
    w.SerOri1->setTextValue(originEntry);
    w.LCiaOri->setKeyValue(company);
    // The destination company is always "900", whatever `company` is.
    w.CiaDes->setText("900");
}

void setRunDates(Tfprincipalkvarel& w, const QDateTime& from, const QDateTime& to)
{
    w.FecIni->setValue(from);
    w.FecFin->setValue(to);
}

QString purchaseInvoices(int rows, const QString& auditDate)
{
    // With no audit date the audit text is empty, so the loop inserts invoices only. Otherwise
    // each audit row reuses the loop counter as its id and document id, and its code is 'FC' plus
    // the padded number: i = 7 gives AUDI_ID 7, AUDI_IDDOC 7, AUDI_COD 'FC000007'.
    const QString audit = auditDate.isEmpty()
        ? QString()
        : QStringLiteral("INSERT INTO AUDITORIA (AUDI_ID, AUDI_FECHA, AUDI_HORA, TIDO_COD, AUDI_IDDOC, AUDI_OPER, "
                         "AUDI_COD) VALUES (:i, %1, '10:00', 21, :i, 'I', 'FC' || LPAD(:i, 6, '0'));").arg(auditDate);
    // SET TERM switches the terminator to ^ so the semicolons inside EXECUTE BLOCK do not end it
    // early, then restores it. For rows = 3 the block inserts invoices 1 to 3 with numbers 000001
    // to 000003 and totals 1 to 3.
    return QStringLiteral("SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN\n"
                          "  WHILE (i <= %1) DO BEGIN\n"
                          "    INSERT INTO FACTURAS_COMPRA (FACO_ID, PREF_PRE, FACO_NUMERO, FACO_TOTAL)\n"
                          "      VALUES (:i, 'FC', LPAD(:i, 6, '0'), :i);\n"
                          "    %2\n"
                          "    i = i + 1;\n"
                          "  END\nEND^\nSET TERM ; ^\n")
        .arg(rows).arg(audit);
}

std::unique_ptr<Tfprincipalkvarel> loggedInWindow(const FirebirdServer& origin, const QString& originRoot,
                                                  const FirebirdServer& destination, const QString& destinationRoot,
                                                  const QByteArray& company, const QDateTime& from,
                                                  const QDateTime& to)
{
    auto w = std::make_unique<Tfprincipalkvarel>();
    // Server entries and passwords are passed on as Latin-1 bytes.
    logIn(*w, origin.serverEntry(originRoot).toLatin1(), origin.password().toLatin1(),
          destination.serverEntry(destinationRoot).toLatin1(), destination.password().toLatin1(), company);
    // The dates are set after login, on a window that is never shown.
    setRunDates(*w, from, to);
    return w;
}
