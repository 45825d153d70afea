#pragma once
// Text files of the application folder: the append-or-create sequence, log
// lines and the connection-settings reader. File texts are single-byte.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The file-system path of a file as the system names it, folder + "\NAME":
// every backslash is read as '/', so an empty folder gives "/NAME" at the
// root. This is the one conversion from the folder's text to a path; the
// file system gets the path as UTF-8. Bytes carry no encoding, so a path
// is never taken from a QByteArray.
QString localPath(const QString& path);
QString localPath(const QByteArray&) = delete;

// A text file opened for writing after its last byte, created when missing
// and never emptied, in one open (several writers may append to the same
// file at once). A file that cannot be opened is passed over: every write
// and the close do nothing. Each write reaches the file as one write, so
// lines of concurrent writers never mix; a write that fails takes back the
// line it left incomplete (whole lines before it stay) and raises
// EInOutError, naming the file.
class AppendFile {
public:
    explicit AppendFile(const QString& path);
    explicit AppendFile(const QByteArray&) = delete;
    // Writes what is held without raising.
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    bool isOpen() const;
    // Writes what is held, then the bytes.
    void write(const QByteArray& bytes);
    // Holds whole lines to be written together, in one write, by flush()
    // (or when they grow past kHeldBytes); write() and close() flush first.
    void hold(const QByteArray& lines);
    void flush();
    // The fields byte for byte, single commas between, CR LF after the last.
    void writeLine(const QList<QByteArray>& fields);
    void close();

    static constexpr qsizetype kHeldBytes = 64 * 1024;

private:
    void put(const QByteArray& bytes);

    QString path_;   // local path, for messages
    int fd_ = -1;
    QByteArray held_;
};

// The current date (short date format) and time (long time format)
// followed by the event's fields.
QList<QByteArray> logLineFields(const QList<QByteArray>& eventFields);

// The connection-settings file as one text: its content up to the first
// NUL byte, less the last two bytes of the file size (the line break).
// nullopt when the file cannot be opened.
std::optional<QByteArray> readConnectionSettings(const QString& localFilePath);
