/*
 * Works in two passes: first the raw bytes of the whole file are gathered with POSIX calls, then
 * the decoded text is walked character by character, building each entry until a CR or LF flushes
 * it.
 */
#include "access/serverlist.h"
#include "platform/registry.h"

#include <QFile>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr qsizetype kLineMax = 255;
}

QStringList readServerList(const QString& path)
{
    QStringList entries;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return entries;

    // As many bytes as the file's size; a failed read ends the reading.
    const off_t size = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, 0, SEEK_SET);
    QByteArray bytes;
    char chunk[4096];
    while (bytes.size() < size) {
        const ssize_t n = ::read(fd, chunk, size_t(std::min<off_t>(sizeof chunk, size - bytes.size())));
        if (n <= 0)
            break;
        bytes.append(chunk, n);
    }
    ::close(fd);

    const QString text = decodeTextFile(bytes);
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            const qsizetype nul = line.indexOf(QChar(0));
            entries.append(nul >= 0 ? line.left(nul) : line);
            line.clear();
            if (c == u'\r')
                ++i;   // the character after a CR is dropped
        } else if (line.size() < kLineMax) {
            line.append(c);
        }
    }
    return entries;
}
