#include "access/serverlist.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr qsizetype kLineMax = 255;
}

QList<QByteArray> readServerList(const QString& path)
{
    QList<QByteArray> entries;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return entries;

    const off_t size = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, 0, SEEK_SET);

    QByteArray line;
    off_t count = 0;
    char byte = 0;
    // A failed read ends the reading: the file is shorter than its size said.
    auto readByte = [&]() {
        ++count;
        return ::read(fd, &byte, 1) == 1;
    };
    while (count < size) {
        if (!readByte())
            break;
        if (byte == '\r' || byte == '\n') {
            const qsizetype nul = line.indexOf('\0');
            entries.append(nul >= 0 ? line.left(nul) : line);
            line.clear();
            if (byte == '\r' && !readByte())
                break;
        } else if (line.size() < kLineMax) {
            line.append(byte);
        }
    }
    ::close(fd);
    return entries;
}
