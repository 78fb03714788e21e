#include "FileRemoval.h"

#include "platform/FileIO.h"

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

// These go to the log only, in English.
QString failure(const QString& path, int code)
{
    return path + QStringLiteral(": ") + englishSystemMessage(code);
}

// The user hears of this one: the program stays where it is.
FileError trashFailure(const QString& path, int code)
{
    return fileError(FileError::Operation::write, code, QT_TRANSLATE_NOOP("FileError", "%1: %2"),
                     {path}, true);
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

/// Qt 6.4 writes the info file's Path as the raw absolute path. The Trash's rules want it
/// percent-encoded, and relative to the top of the file system in a Trash there, where
/// readers need not take absolute ones. The DeletionDate line stays as Qt wrote it.
void fixTrashInfo(const QString& trashed, const QString& original, const QString& homeTrash)
{
    const QFileInfo entry(trashed);
    QDir trash = entry.dir(); // <trash>/files
    trash.cdUp();
    const QString infoPath = trash.absoluteFilePath(QStringLiteral("info/") + entry.fileName() +
                                                    QStringLiteral(".trashinfo"));
    QString recorded = original;
    if (QDir::cleanPath(trash.absolutePath()) != QDir::cleanPath(homeTrash)) {
        // $topdir/.Trash-$uid, or $topdir/.Trash/$uid.
        QDir top = trash;
        top.cdUp();
        if (top.dirName() == QStringLiteral(".Trash") && !trash.dirName().startsWith(u'.'))
            top.cdUp();
        QString prefix = top.absolutePath();
        if (!prefix.endsWith(u'/'))
            prefix += u'/';
        if (original.startsWith(prefix))
            recorded = original.mid(prefix.size());
    }
    QFile info(infoPath);
    if (!info.open(QIODevice::ReadOnly))
        return;
    QByteArrayList lines = info.readAll().split('\n');
    info.close();
    for (QByteArray& line : lines) {
        if (line.startsWith("Path="))
            line = "Path=" + QUrl::toPercentEncoding(recorded, "/");
    }
    writeFileAtomically(infoPath, lines.join('\n'));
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

std::optional<QString> whyNotMovable(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info
    {
    };
    if (::lstat(native.constData(), &info) != 0)
        return failure(path, errno);
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray nativeFolder = QFile::encodeName(folder);
    if (::access(nativeFolder.constData(), W_OK | X_OK) != 0)
        return failure(folder, errno);
    // Moving a folder rewrites its "..", which needs write access to the folder itself.
    if (S_ISDIR(info.st_mode) && ::access(native.constData(), W_OK) != 0)
        return failure(path, errno);
    struct stat folderInfo
    {
    };
    const uid_t me = ::geteuid();
    if (::stat(nativeFolder.constData(), &folderInfo) == 0 && (folderInfo.st_mode & S_ISVTX) &&
        me != 0 && info.st_uid != me && folderInfo.st_uid != me)
        return failure(path, EPERM);
    return std::nullopt;
}

std::optional<FileError> moveToTrash(const QString& path, QString* resultingPath)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!itemExists(absolute))
        return trashFailure(absolute, ENOENT);
    // The home Trash must be there before Qt looks: Qt 6.4 makes it only inside an existing
    // $XDG_DATA_HOME, which a fresh account may lack, and when it cannot make it, it takes
    // the current folder for the Trash.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString homeTrash = dataHome + QStringLiteral("/Trash");
    if (!QFileInfo::exists(dataHome) && !QDir().mkpath(dataHome))
        return trashFailure(dataHome, errno);
    if (::mkdir(QFile::encodeName(homeTrash).constData(), 0700) != 0 && errno != EEXIST)
        return trashFailure(homeTrash, errno);
    // The freedesktop Trash, with a Trash of its own on every other file system
    // ($topdir/.Trash/$uid or $topdir/.Trash-$uid). Its rename moves a link, not what it names.
    QFile file(absolute);
    if (!file.moveToTrash()) {
        const QString reason = file.errorString();
        if (reason.isEmpty() || file.error() == QFile::NoError)
            return fileError(FileError::Operation::write, 0,
                             QT_TRANSLATE_NOOP("FileError", "%1: no Trash for it"), {absolute});
        // Qt's own message, in the user's language already.
        return fileError(FileError::Operation::write, 0, QT_TRANSLATE_NOOP("FileError", "%1: %2"),
                         {absolute, reason});
    }
    const QString trashed = file.fileName();
    fixTrashInfo(trashed, absolute, homeTrash);
    if (resultingPath)
        *resultingPath = trashed;
    return std::nullopt;
}

} // namespace tarvel
