#include "platform/sqltext.h"

QByteArray quotedLiteral(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() + 2);
    out.append('\'');
    for (char c : text) {
        out.append(c);
        if (c == '\'')
            out.append('\'');
    }
    out.append('\'');
    return out;
}

bool isWholeNumber(const QByteArray& text)
{
    qsizetype i = 0;
    if (i < text.size() && text.at(i) == '-')
        ++i;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}
