#pragma once
#include <QByteArray>

// Upper case as the system applies it to user names: only the letters a to z
// become A to Z; every other byte stays, nothing is trimmed.
inline QByteArray upperCaseAscii(QByteArray text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}
