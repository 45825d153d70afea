#pragma once
// Reader of the server list file: one server entry per line.
#include <QString>
#include <QStringList>

// Reads the file at the (local) path, as many bytes as its size, and decodes
// it as the registry file is decoded: by its byte-order mark, else as UTF-8
// when valid, else as code page 1252. CR or LF ends a line; the character
// after a CR is dropped. An entry is its line up to the first NUL, at most
// 255 characters (the rest of a longer line is dropped). Text after the last
// line break gives no entry. A file that cannot be opened gives an empty
// list.
QStringList readServerList(const QString& path);
