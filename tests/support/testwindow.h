#pragma once
// What the tests that run the main window share: the formats their expected
// texts are written in, a window logged in to databases of test servers the
// way the access dialog leaves it, and a bulk of documents to run over.
#include "app/principalkvarel.h"
#include "platform/forms.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <memory>

class FirebirdServer;

// Dates dd/MM/yyyy, times HH:mm:ss, the decimal point '.'; every message
// box shown is appended to `shown` (which must outlive the test program's
// boxes).
void useTestFormats(QList<Dialogs::Shown>& shown);

// Logs the window in as SYSDBA on both sides: the general database under
// the origin entry opened, the origin and destination credentials (the
// origin password scrambled, as the access dialog keeps it), the origin
// server box, the company and the destination company "900".
void logIn(Tfprincipalkvarel& w, const QByteArray& originEntry, const QByteArray& originPassword,
           const QByteArray& destinationEntry, const QByteArray& destinationPassword,
           const QByteArray& company = "001");

// The run's date range, all of December 2026 (midnight to midnight) unless
// given.
void setRunDates(Tfprincipalkvarel& w, const QDateTime& from = QDateTime(QDate(2026, 12, 1), QTime(0, 0)),
                 const QDateTime& to = QDateTime(QDate(2026, 12, 31), QTime(0, 0)));

// A script that inserts purchase invoices 1 to `rows` (prefix "FC", the
// number padded to six digits, the total the number itself) and, when
// `auditDate` (an SQL date expression) is given, an audit row of type 21
// for each, at 10:00 of that date.
QString purchaseInvoices(int rows, const QString& auditDate = {});

// A new window, not shown, logged in to the origin under originRoot of one
// server and the destination under destinationRoot of another (or the
// same), with the run's dates set.
std::unique_ptr<Tfprincipalkvarel> loggedInWindow(const FirebirdServer& origin, const QString& originRoot,
                                                  const FirebirdServer& destination, const QString& destinationRoot,
                                                  const QByteArray& company = "001",
                                                  const QDateTime& from = QDateTime(QDate(2026, 12, 1), QTime(0, 0)),
                                                  const QDateTime& to = QDateTime(QDate(2026, 12, 31), QTime(0, 0)));
