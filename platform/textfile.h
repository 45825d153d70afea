#pragma once
// Text files of the application folder: the append-or-create sequence, log
// lines and the connection-settings reader. File texts are single-byte.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <optional>

// The path with every backslash read as '/': the system names its files
// as folder + "\NAME", so an empty folder gives "/NAME" at the root.
QString localPath(const QString& path);

// A text file opened for writing after its last byte: an existing file
// (one that a test open for reading finds) is appended to, otherwise a new
// file is created. Nothing here throws or shows anything; when the file
// cannot be opened every write and the close do nothing.
class AppendFile {
public:
    explicit AppendFile(const QString& path);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    bool isOpen() const;
    void write(const QByteArray& bytes);
    // The fields byte for byte, single commas between, CR LF after the last.
    void writeLine(const QList<QByteArray>& fields);
    void close();

private:
    QFile file_;
};

// The current date (short date format) and time (long time format)
// followed by the event's fields.
QList<QByteArray> logLineFields(const QList<QByteArray>& eventFields);

// The connection-settings file as one text: its content up to the first
// NUL byte, less the last two bytes of the file size (the line break).
// nullopt when the file cannot be opened.
std::optional<QByteArray> readConnectionSettings(const QString& localFilePath);
