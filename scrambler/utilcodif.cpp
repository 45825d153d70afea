/*
 * Scrambles a text byte by byte. Encoding adds, and decoding subtracts, a shift built from the
 * text length, the 1-based position and the key element for that position. The sum wraps modulo
 * 2^32 and only its low 8 bits reach the byte. Decoding with the same key therefore restores every
 * byte, because the length does not change.
 */
#include "scrambler/utilcodif.h"

namespace {

// Built-in key table; element 0 takes no part.
const qint32 kClave[4] = {0x5A17, 0x2C3, -0x1F9B, 0x6D};
constexpr int kClaveAlta = 3;

// Shift of position p (from 1) in a text of length L, modulo 2^32.
quint32 desplazamiento(quint32 L, quint32 p, const qint32* K, int H)
{
    // With L 5, p 2 and element k, the shift is 7 + k; only its low byte matters.
    return L + p + static_cast<quint32>(ElementoClave(static_cast<qint32>(p), K, H));
}

QByteArray aplicar(const QByteArray& S, const qint32* K, int H, bool sumar)
{
    const quint32 L = static_cast<quint32>(S.size());
    QByteArray out(S.size(), '\0');
    for (qsizetype i = 0; i < S.size(); ++i) {
        const quint32 b = static_cast<quint8>(S.at(i));
        const quint32 d = desplazamiento(L, static_cast<quint32>(i + 1), K, H);
        // Adding or subtracting modulo 256 keeps each output byte in range.
        out[i] = static_cast<char>(static_cast<quint8>(sumar ? b + d : b - d));
    }
    return out;
}

} // namespace

qint32 ElementoClave(qint32 p, const qint32* K, int H)
{
    if (H < 1)
        return 0;
    const qint32 r = p % H;
    // K must hold indexes 1 to H. With H 3, positions 1, 2, 3 and 4 use K[1], K[2], K[3] and K[1].
    return r > 0 ? K[r] : K[H];
}

QByteArray CodificarConClave(const QByteArray& S, const qint32* K, int H)
{
    return aplicar(S, K, H, true);
}

QByteArray DecodificarConClave(const QByteArray& S, const qint32* K, int H)
{
    return aplicar(S, K, H, false);
}

QByteArray Codificar(const QByteArray& S)
{
    return CodificarConClave(S, kClave, kClaveAlta);
}

QByteArray Decodificar(const QByteArray& S)
{
    return DecodificarConClave(S, kClave, kClaveAlta);
}
