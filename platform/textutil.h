#pragma once
#include <QByteArray>
#include <QString>

// The one conversion from text typed or listed (server entries, user names,
// passwords, codes) to the bytes of a database name or a credential: UTF-8,
// which the client is told to expect.
inline QByteArray clientText(const QString& text)
{
    return text.toUtf8();
}

// Such bytes as text again, for showing them.
inline QString clientTextShown(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

// Upper case as the system applies it to user names: only the letters a to z
// become A to Z; every other byte stays, nothing is trimmed.
inline QByteArray upperCaseAscii(QByteArray text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}
