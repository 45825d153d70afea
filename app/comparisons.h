#pragma once
// Statement texts of the reconciliation run: the audit query, the voucher
// comparison (type 1) and the document comparison by prefix and number.
#include <QByteArray>
#include <QDate>

struct DocumentComparison {
    int type;
    const char* originText;        // followed by the document id
    const char* destinationHead;   // followed by the quoted prefix
    const char* numberClause;      // followed by the quoted number
    int width;                     // characters of the document number
};

// The comparison of a document type (11, 13, 21, 31, 41, 42, 51, 52, 61,
// 62); nullptr for any other type.
const DocumentComparison* documentComparison(int type);

struct CodeParts {
    QByteArray prefix;
    QByteArray number;
};

// Number: the last `width` characters of the code (the whole code when it
// is shorter); prefix: the characters before them.
CodeParts splitCode(const QByteArray& code, int width);

// The statements with their values as texts. originStatement and the
// statements that take an id text take any text in its place; the "...Text"
// forms put the texts they are given where the quoted literals go.
QByteArray originStatement(const DocumentComparison& comparison, const QByteArray& idText);
QByteArray destinationText(const DocumentComparison& comparison, const QByteArray& prefix, const QByteArray& number);
QByteArray voucherLookupText(const QByteArray& type, const QByteArray& prefix, const QByteArray& number);
QByteArray destinationStatement(const DocumentComparison& comparison, const CodeParts& parts);

QByteArray voucherHeaderStatement(const QByteArray& idText);
QByteArray voucherLookupStatement(const QByteArray& column2, const QByteArray& column3, const QByteArray& column4);
QByteArray voucherSumsStatement(const QByteArray& idText);

// The audit rows of a type (a text that isWholeNumber accepts) inserted or
// updated from `first` to `last`; the dates go in as ISO literals.
QByteArray auditStatement(const QByteArray& typeText, QDate first, QDate last);
