#pragma once
// Reversible byte-by-byte scrambling of a short text with a key of integers.
// Each byte is shifted, modulo 256, by the text's length, its position
// (from 1) and the key element of that position.
#include <QByteArray>
#include <QtGlobal>

// Key element for position p (p >= 1) of key K with highest index H:
// K[p mod H], or K[H] when the remainder is 0. K[0] never takes part.
// With H < 1 the result is 0.
qint32 ElementoClave(qint32 p, const qint32* K, int H);

QByteArray CodificarConClave(const QByteArray& S, const qint32* K, int H);
QByteArray DecodificarConClave(const QByteArray& S, const qint32* K, int H);

// The same with the built-in key table (highest index 3).
QByteArray Codificar(const QByteArray& S);
QByteArray Decodificar(const QByteArray& S);
