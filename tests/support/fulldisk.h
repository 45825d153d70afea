#pragma once
// A folder whose file system runs out of room where a test says, for tests
// of failed writes. Where the process may mount file systems (root), the
// folder becomes a small tmpfs, mounted in a mount namespace of the calling
// thread only, so nothing of it shows outside the test and it goes away with
// the process. Elsewhere the process's file-size limit (RLIMIT_FSIZE, with
// SIGXFSZ ignored) stands in: a write past it fails with EFBIG.
#include <QByteArray>
#include <QString>

class FullDisk {
public:
    // The folder must exist and be empty.
    explicit FullDisk(const QString& folder);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool isTmpfs() const { return mounted_; }

    // A complete line (ended by CR LF) that, as the whole content of a new
    // file, leaves exactly `room` bytes of that file's last page.
    static QByteArray lineLeaving(qint64 room);

    // From now on `file` (in the folder) can grow by `room` bytes and no
    // file of the folder by more; `room` must reach the end of the file's
    // last page (see lineLeaving). On a tmpfs the rest of the file system is
    // filled; under the size limit other small files can still be written.
    void fill(const QString& file, qint64 room);
    // Gives the room back.
    void release();

private:
    QString folder_;
    bool mounted_ = false;
    bool limited_ = false;
    unsigned long long savedLimit_ = 0;   // the soft size limit before fill()
};
