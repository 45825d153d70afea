#pragma once
// The benchmark's data: a general database naming the origin company 001 and
// the destination company 002, and both company databases filled with
// audited documents (N of type 21 and N/10 each of types 31, 11 and 1), with
// the lookup indexes a company database has.
#include <QDate>
#include <QString>

class FirebirdServer;

inline const QDate kFirst(2026, 1, 1);
inline const QDate kLast(2026, 1, 31);
inline const char* const kOriginCode = "001";
inline const char* const kDestinationCode = "002";

// Creates root/datos/general.fdb and the two company databases through the
// server and fills them. With integerNumbers, the invoices and receipts of
// both companies have INTEGER numbers and case- and accent-insensitive
// prefixes (ISO8859_1, ES_ES_CI_AI), written in lower case in the destination.
void fillDatabases(FirebirdServer& server, const QString& root, int rows, bool integerNumbers = false);
