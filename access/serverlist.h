#pragma once
// Reader of the server list file: one server entry per line.
#include <QByteArray>
#include <QList>
#include <QString>

// Reads the file at the (local) path byte by byte, as many bytes as its
// size. CR or LF ends a line; the byte after a CR is read and dropped.
// An entry is its line up to the first NUL byte, at most 255 bytes (the
// rest of a longer line is dropped). Bytes after the last line break give
// no entry. A file that cannot be opened gives an empty list.
QList<QByteArray> readServerList(const QString& path);
