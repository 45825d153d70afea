#pragma once
// Parameter list of a connection: ordered "name=value" entries.
#include <QByteArray>
#include <QList>
#include <QPair>

class ParamList {
public:
    ParamList() = default;
    // From lines "name=value", in their order.
    explicit ParamList(const QList<QByteArray>& lines);

    // Replaces the entry of that name (letter case ignored) or adds it;
    // an empty value removes the entry.
    void set(const QByteArray& name, const QByteArray& value);
    QByteArray value(const QByteArray& name) const;
    bool contains(const QByteArray& name) const;
    // The entries as "name=value" lines, in their order.
    QList<QByteArray> lines() const;
    int count() const { return int(entries_.size()); }

private:
    int indexOf(const QByteArray& name) const;
    QList<QPair<QByteArray, QByteArray>> entries_;
};
