#pragma once
// Set statements of the reconciliation run: the figures of a batch of audit
// rows read with one statement per database, values as '?' parameters. Each
// statement takes `ranges` ranges of ids or numbers ("BETWEEN ? AND ?"; for
// numbers after the prefix, or voucher type and prefix, they belong to),
// read through the lookup indexes; the columns that identify a row come
// first, so that the rows can be matched with the audit rows. A type
// without a document comparison gives an empty text.
#include <QByteArray>

// Origin figures of a document type by id ranges: columns id, value. The
// types that sum lines (11, 13) give one row per id that has lines.
QByteArray documentOriginSet(int type, int ranges);

// Destination figures by prefix and number range, three parameters a range:
// columns prefix, number, value, then the record's key (RDB$DB_KEY), except
// for the types that sum lines, which give one sum per prefix and number.
QByteArray documentDestinationSet(int type, int ranges);

// Whether the type's value is a sum of lines (types 11 and 13).
bool documentSumsLines(int type);

// Voucher headers by id ranges: column ENCO_CONSEC, then every column of
// the header in the order of "select *".
QByteArray voucherHeaderSet(int ranges);

// Destination vouchers by voucher type, prefix and number range, four
// parameters a range: columns TICO_COD, PRCO_PREF, ENCO_NUMERO, ENCO_CONSEC,
// RDB$DB_KEY.
QByteArray voucherLookupSet(int ranges);

// Debit and credit sums by voucher id ranges: columns ENCO_CONSEC, the two sums.
QByteArray voucherSumsSet(int ranges);
