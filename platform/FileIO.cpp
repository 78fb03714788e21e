#include "FileIO.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel {

namespace {

FileError makeError(FileError::Operation op, int code, const QString& path)
{
    const QString verb = op == FileError::Operation::read ? QStringLiteral("read")
                                                          : QStringLiteral("write");
    return {op, code,
            QStringLiteral("Cannot %1 %2: %3")
                .arg(verb, QFileInfo(path).fileName(), QString::fromLocal8Bit(std::strerror(code)))};
}

} // namespace

std::optional<FileError> readWholeFile(const QString& path, QByteArray& contents)
{
    // Plain POSIX calls rather than QFile: the error number decides the reason users see.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return makeError(FileError::Operation::read, errno, path);
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int code = errno;
            ::close(fd);
            return makeError(FileError::Operation::read, code, path);
        }
        if (n == 0)
            break;
        bytes.append(chunk, qsizetype(n));
    }
    ::close(fd);
    contents = std::move(bytes);
    return std::nullopt;
}

std::optional<FileError> writeFileAtomically(const QString& path, const QByteArray& contents)
{
    // QSaveFile does the same dance but reports no error number, and the number is what
    // tells a refused permission from a full disk.
    const auto fail = [&](int code) { return makeError(FileError::Operation::write, code, path); };
    const QByteArray native = QFile::encodeName(path);
    struct stat old {};
    const bool exists = ::stat(native.constData(), &old) == 0;
    const mode_t mode = exists ? (old.st_mode & 07777) : 0644;

    const QFileInfo info(path);
    QByteArray temp = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") +
                                        info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    const auto abandon = [&](int code) {
        ::close(fd);
        ::unlink(temp.constData());
        return fail(code);
    };
    qsizetype written = 0;
    while (written < contents.size()) {
        const ssize_t n = ::write(fd, contents.constData() + written, size_t(contents.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return abandon(errno);
        }
        written += n;
    }
    if (::fchmod(fd, mode) != 0)
        return abandon(errno);
    if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
        // Only root may give the file back to its owner; anyone else keeps the new owner.
        [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
    }
    if (::fsync(fd) != 0)
        return abandon(errno);
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temp.constData());
        return fail(code);
    }
    if (::rename(temp.constData(), native.constData()) != 0) {
        const int code = errno;
        ::unlink(temp.constData());
        return fail(code);
    }
    return std::nullopt;
}

} // namespace tarvel
