#include "FileRemoval.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel {

namespace {

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString failure(const QString& path, int code)
{
    return path + QStringLiteral(": ") + errnoText(code);
}

/// Empties the folder open at `fd` (which this takes over), entry by entry, relative to
/// the folder itself so that a link swapped in meanwhile is never followed.
std::optional<QString> emptyFolder(int fd, const QString& path)
{
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int code = errno;
        ::close(fd);
        return failure(path, code);
    }
    std::optional<QString> result;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0)
                result = failure(path, errno);
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        const QString childPath = path + u'/' + QFile::decodeName(name);
        struct stat info
        {
        };
        if (::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            result = failure(childPath, errno);
            break;
        }
        if (S_ISDIR(info.st_mode)) {
            const int childFd =
                ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childFd < 0) {
                result = failure(childPath, errno);
                break;
            }
            if ((result = emptyFolder(childFd, childPath)))
                break;
            if (::unlinkat(::dirfd(dir), name, AT_REMOVEDIR) != 0) {
                result = failure(childPath, errno);
                break;
            }
        } else if (::unlinkat(::dirfd(dir), name, 0) != 0) {
            result = failure(childPath, errno);
            break;
        }
    }
    ::closedir(dir);
    return result;
}

QString trashName(const QString& name, int attempt)
{
    if (attempt == 1)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString number = u'.' + QString::number(attempt);
    if (dot <= 0)
        return name + number;
    return name.left(dot) + number + name.mid(dot);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

bool itemExists(const QString& path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

std::optional<QString> removeItem(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info
    {
    };
    if (::lstat(native.constData(), &info) != 0)
        return failure(path, errno);
    if (!S_ISDIR(info.st_mode)) {
        if (::unlink(native.constData()) != 0)
            return failure(path, errno);
        return std::nullopt;
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return failure(path, errno);
    if (auto error = emptyFolder(fd, path))
        return error;
    if (::rmdir(native.constData()) != 0)
        return failure(path, errno);
    return std::nullopt;
}

std::optional<QString> moveToTrash(const QString& path, QString* resultingPath)
{
    const QFileInfo source(path);
    const QString absolute = QDir::cleanPath(source.absoluteFilePath());
    if (!itemExists(absolute))
        return failure(absolute, ENOENT);
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          QStringLiteral("/Trash");
    const QString files = trash + QStringLiteral("/files");
    const QString infos = trash + QStringLiteral("/info");
    for (const QString& folder : {trash, files, infos}) {
        const QByteArray native = QFile::encodeName(folder);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return failure(folder, errno);
    }

    const QString name = source.fileName();
    const QByteArray info =
        QByteArrayLiteral("[Trash Info]\nPath=") + QUrl::toPercentEncoding(absolute, "/") +
        QByteArrayLiteral("\nDeletionDate=") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toUtf8() +
        QByteArrayLiteral("\n");
    for (int attempt = 1; attempt <= 10000; ++attempt) {
        const QString candidate = trashName(name, attempt);
        const QString infoPath = infos + u'/' + candidate + QStringLiteral(".trashinfo");
        const QString target = files + u'/' + candidate;
        // The info file is created exclusively first: that claims the name, as the
        // Trash's rules ask, against other programs trashing at the same moment.
        const QByteArray nativeInfo = QFile::encodeName(infoPath);
        const int fd =
            ::open(nativeInfo.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return failure(infoPath, errno);
        }
        if (itemExists(target)) {
            ::close(fd);
            ::unlink(nativeInfo.constData());
            continue;
        }
        const bool written = writeAll(fd, info);
        const int writeError = errno;
        ::close(fd);
        if (!written) {
            ::unlink(nativeInfo.constData());
            return failure(infoPath, writeError);
        }
        if (::rename(QFile::encodeName(absolute).constData(),
                     QFile::encodeName(target).constData()) != 0) {
            const int code = errno;
            ::unlink(nativeInfo.constData());
            return failure(absolute, code);
        }
        if (resultingPath)
            *resultingPath = target;
        return std::nullopt;
    }
    return absolute + QStringLiteral(": no free name in the Trash");
}

} // namespace tarvel
