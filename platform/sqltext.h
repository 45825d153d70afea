#pragma once
// Pieces of SQL text built from values.
#include <QByteArray>

// The text in single quotes with every inner single quote doubled;
// the empty text gives ''.
QByteArray quotedLiteral(const QByteArray& text);

// True when the text is an optional '-' followed by one or more ASCII
// digits and nothing else.
bool isWholeNumber(const QByteArray& text);

// The statement without its closing ORDER BY clause, for counting its rows;
// unchanged when it has none, or when the clause is followed by anything
// that limits the rows (ROWS, OFFSET, FETCH).
QByteArray withoutOrderBy(const QByteArray& sql);
