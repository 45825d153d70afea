#include "platform/textfile.h"
#include "platform/exceptions.h"
#include "platform/formats.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString localPath(const QString& path)
{
    QString out = path;
    out.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return out;
}

AppendFile::AppendFile(const QString& path)
    : path_(localPath(path))
{
    // A write past the file-size limit then fails with EFBIG, as one on a
    // full disk fails, instead of ending the program before its line is cut.
    static const bool limitIsAnError = ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    (void)limitIsAnError;
    fd_ = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

AppendFile::~AppendFile()
{
    try {
        flush();
    } catch (const EInOutError&) {
    }
    close();
}

bool AppendFile::isOpen() const
{
    return fd_ >= 0;
}

void AppendFile::write(const QByteArray& bytes)
{
    flush();
    put(bytes);
}

void AppendFile::hold(const QByteArray& lines)
{
    if (fd_ < 0)
        return;
    held_ += lines;
    if (held_.size() >= kHeldBytes)
        flush();
}

void AppendFile::flush()
{
    if (held_.isEmpty())
        return;
    const QByteArray bytes = std::move(held_);
    held_ = QByteArray();
    held_.reserve(bytes.capacity());
    put(bytes);
}

void AppendFile::put(const QByteArray& bytes)
{
    if (fd_ < 0)
        return;
    const char* next = bytes.constData();
    qsizetype left = bytes.size();
    off_t start = -1;   // where these bytes began in the file, once some are there
    while (left > 0) {
        const ssize_t n = ::write(fd_, next, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            // The whole lines that reached the file stay; a line that reached
            // it in part is cut off again, unless another writer has appended
            // after it meanwhile.
            struct stat st;
            const off_t end = ::lseek(fd_, 0, SEEK_CUR);
            if (start >= 0 && ::fstat(fd_, &st) == 0 && st.st_size == end) {
                const qsizetype lastBreak = bytes.lastIndexOf('\n', next - bytes.constData() - 1);
                (void)::ftruncate(fd_, start + off_t(lastBreak + 1));
            }
            throw EInOutError(QStringLiteral("Cannot write to file \"%1\": %2")
                                  .arg(path_, QString::fromLocal8Bit(std::strerror(error))));
        }
        if (start < 0 && n < left)   // only a write in parts needs to know where it began
            start = ::lseek(fd_, 0, SEEK_CUR) - n;
        next += n;
        left -= n;
    }
}

void AppendFile::writeLine(const QList<QByteArray>& fields)
{
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        line += fields.at(i);
    }
    line += "\r\n";
    write(line);
}

void AppendFile::close()
{
    flush();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

QList<QByteArray> logLineFields(const QList<QByteArray>& eventFields)
{
    const SystemFormats& formats = SystemFormats::instance();
    const QDateTime now = QDateTime::currentDateTime();
    QList<QByteArray> fields;
    fields.reserve(eventFields.size() + 2);
    fields << formats.dateText(now.date()) << formats.timeText(now.time());
    fields << eventFields;
    return fields;
}

std::optional<QByteArray> readConnectionSettings(const QString& localFilePath)
{
    QFile file(localFilePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    QByteArray buffer(size > 0 ? size : 0, '\0');
    if (size > 0)
        file.read(buffer.data(), size);   // a short or failed read leaves zeros
    file.close();
    const qsizetype nul = buffer.indexOf('\0');
    const QByteArray text = nul >= 0 ? buffer.left(nul) : buffer;
    const qint64 keep = size - 2;
    return keep <= 0 ? QByteArray() : text.left(keep);
}
