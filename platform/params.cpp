/*
 * Keeps a connection's parameters as ordered name/value pairs, parsed from and written back as
 * "name=value" lines; every lookup goes through indexOf, a linear case-insensitive search where
 * the first match wins.
 */
#include "platform/params.h"

ParamList::ParamList(const QList<QByteArray>& lines)
{
    for (const QByteArray& line : lines) {
        // Splitting at the first '=' lets a value contain '='. A line without one becomes a name
        // with an empty value, which lines() writes back as "name=".
        const int eq = line.indexOf('=');
        if (eq < 0) entries_.append({line, QByteArray()});
        else entries_.append({line.left(eq), line.mid(eq + 1)});
    }
}

int ParamList::indexOf(const QByteArray& name) const
{
    for (int i = 0; i < entries_.size(); ++i)
        if (entries_[i].first.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void ParamList::set(const QByteArray& name, const QByteArray& value)
{
    const int i = indexOf(name);
    if (value.isEmpty()) {
        if (i >= 0) entries_.removeAt(i);
    } else if (i >= 0) {
        entries_[i].second = value;
    } else {
        entries_.append({name, value});
    }
}

QByteArray ParamList::value(const QByteArray& name) const
{
    const int i = indexOf(name);
    return i < 0 ? QByteArray() : entries_[i].second;
}

bool ParamList::contains(const QByteArray& name) const { return indexOf(name) >= 0; }

QList<QByteArray> ParamList::lines() const
{
    QList<QByteArray> out;
    for (const auto& e : entries_) out.append(e.first + '=' + e.second);
    return out;
}
