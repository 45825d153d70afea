/*
 * Builds SQL text from plain values: a quoted string literal, a test for integer text, and a
 * statement with its trailing ORDER BY removed. withoutOrderBy first splits the text into
 * upper-cased words at parenthesis depth zero, skipping quoted runs and comments. It then looks
 * for the last ORDER BY pair among those words.
 */
#include "platform/sqltext.h"

#include <QList>

QByteArray quotedLiteral(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() + 2);
    // For example, it's becomes 'it''s'.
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
    // An empty text or a lone '-' has no digits and is rejected; a leading '+' fails the digit
    // test.
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

namespace {

bool wordChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

} // namespace

QByteArray withoutOrderBy(const QByteArray& sql)
{
    // The words outside quotes, comments and parentheses, with their offsets.
    struct Word { qsizetype at; QByteArray text; };
    QList<Word> words;
    int depth = 0;
    for (qsizetype i = 0; i < sql.size();) {
        const char c = sql.at(i);
        if (c == '\'' || c == '"') {
            const qsizetype end = sql.indexOf(c, i + 1);
            // An unclosed quote or comment swallows the rest of the text, so no word after it is
            // collected.
            i = end < 0 ? sql.size() : end + 1;   // a doubled quote is two quoted runs
        } else if (c == '-' && i + 1 < sql.size() && sql.at(i + 1) == '-') {
            const qsizetype end = sql.indexOf('\n', i);
            i = end < 0 ? sql.size() : end + 1;
        } else if (c == '/' && i + 1 < sql.size() && sql.at(i + 1) == '*') {
            const qsizetype end = sql.indexOf("*/", i + 2);
            i = end < 0 ? sql.size() : end + 2;
        } else if (c == '(' || c == ')') {
            depth += c == '(' ? 1 : -1;
            ++i;
        } else if (wordChar(c)) {
            qsizetype j = i;
            while (j < sql.size() && wordChar(sql.at(j))) ++j;
            // Words inside parentheses are left out, so a subquery's ORDER BY is never removed.
            if (depth == 0) words.append({i, sql.mid(i, j - i).toUpper()});
            i = j;
        } else {
            ++i;
        }
    }
    // Scans pairs from the end, so only the last top-level ORDER BY counts, and the search stops
    // at the first pair found.
    for (qsizetype w = words.size() - 2; w >= 0; --w) {
        if (words[w].text != "ORDER" || words[w + 1].text != "BY") continue;
        for (qsizetype k = w + 2; k < words.size(); ++k)
            if (words[k].text == "ROWS" || words[k].text == "OFFSET" || words[k].text == "FETCH") return sql;
        // "select a from t order by a" gives "select a from t", with the blanks before ORDER cut.
        QByteArray head = sql.left(words[w].at);
        while (!head.isEmpty() && (head.back() == ' ' || head.back() == '\n' || head.back() == '\t' || head.back() == '\r'))
            head.chop(1);
        return head;
    }
    return sql;
}
