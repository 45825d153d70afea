#include "platform/textfile.h"
#include "platform/formats.h"

#include <QDateTime>
#include <QFileInfo>

QString localPath(const QString& path)
{
    QString out = path;
    out.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return out;
}

AppendFile::AppendFile(const QString& path)
    : file_(localPath(path))
{
    bool exists = false;
    {
        QFile probe(file_.fileName());
        exists = probe.open(QIODevice::ReadOnly);
        probe.close();
    }
    // A file that exists but cannot be read is appended to, never emptied.
    if (exists || QFileInfo::exists(file_.fileName()))
        file_.open(QIODevice::WriteOnly | QIODevice::Append);
    else
        file_.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

AppendFile::~AppendFile()
{
    close();
}

bool AppendFile::isOpen() const
{
    return file_.isOpen();
}

void AppendFile::write(const QByteArray& bytes)
{
    if (file_.isOpen())
        file_.write(bytes);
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
    if (file_.isOpen())
        file_.close();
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
