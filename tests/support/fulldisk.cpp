/*
 * Makes a folder run out of room for write-failure tests. The constructor tries to give the
 * calling thread its own mount namespace and mount a 1 MiB tmpfs on the folder; if any step fails,
 * it ignores SIGXFSZ and relies on RLIMIT_FSIZE instead. fill() then either fills the tmpfs or
 * lowers the soft limit, and release() undoes whichever one was done.
 */
#include "fulldisk.h"

#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const qint64 kPage = sysconf(_SC_PAGESIZE);
const char kFiller[] = "/.filler";

} // namespace

FullDisk::FullDisk(const QString& folder)
    : folder_(folder)
{
    const QByteArray path = QFile::encodeName(folder);
    mounted_ = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
               && ::mount("tessomar-test", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755") == 0;
    if (!mounted_)
        std::signal(SIGXFSZ, SIG_IGN);
}

FullDisk::~FullDisk()
{
    release();
    if (mounted_)
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

QByteArray FullDisk::lineLeaving(qint64 room)
{
    if (room < 0 || room > kPage - 2)
        throw std::invalid_argument("room beyond one page");
    // Example with 4096-byte pages and room 10: 4084 'x' bytes plus CR LF make 4086 bytes, 10
    // short of the page end.
    return QByteArray(kPage - room - 2, 'x') + "\r\n";
}

void FullDisk::fill(const QString& file, qint64 room)
{
    const qint64 size = QFileInfo(file).size();
    // Example: a 4086-byte file with room 10 reaches 4096, a page boundary.
    if ((size + room) % kPage != 0)
        throw std::invalid_argument("room must reach the end of the file's last page");
    if (!mounted_) {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        savedLimit_ = limit.rlim_cur;
        limit.rlim_cur = rlim_t(size + room);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            throw std::runtime_error("setrlimit failed");
        limited_ = true;
        return;
    }
    const int fd = ::open(QFile::encodeName(folder_ + kFiller).constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create the filler file");
    const QByteArray page(kPage, 'f');
    // The loop ends on the first write that fails or writes nothing; the file's last page is
    // already allocated, so its room stays.
    while (::write(fd, page.constData(), size_t(page.size())) > 0) {
    }
    ::close(fd);
}

void FullDisk::release()
{
    if (limited_) {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = rlim_t(savedLimit_);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        limited_ = false;
    }
    if (mounted_)
        QFile::remove(folder_ + kFiller);
}
