#include "FileIO.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel {

namespace {

// Temporary files are named ".<name>.tarvel-XXXXXX" so that the stale ones can be told from
// anybody else's files.
const QString temporaryInfix = QStringLiteral(".tarvel-");
// A write takes milliseconds; a temporary file this old belongs to no write still running.
constexpr std::time_t staleAfterSeconds = 10 * 60;

std::function<void(const QString&)>& beforeReplaceHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

// Placeholders are filled in one pass, so that a file name holding "%1" stays as it is.
QString filled(const QString& text, const QStringList& arguments)
{
    Q_ASSERT(arguments.size() <= 3);
    switch (arguments.size()) {
    case 0:
        return text;
    case 1:
        return text.arg(arguments[0]);
    case 2:
        return text.arg(arguments[0], arguments[1]);
    default:
        return text.arg(arguments[0], arguments[1], arguments[2]);
    }
}

// The C library translates its own messages for the language of the environment, where
// that locale is installed. They come in UTF-8 whatever the locale's own character set.
QString localSystemMessage(int code)
{
    const locale_t messages = ::newlocale(LC_MESSAGES_MASK, "", locale_t(nullptr));
    if (!messages)
        return englishSystemMessage(code);
    const locale_t user = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", messages);
    if (!user) {
        ::freelocale(messages);
        return englishSystemMessage(code);
    }
    const QString message = QString::fromUtf8(::strerror_l(code, user));
    ::freelocale(user);
    return message;
}

FileError makeError(FileError::Operation op, int code, const QString& path)
{
    return fileError(op, code,
                     op == FileError::Operation::read
                         ? QT_TRANSLATE_NOOP("FileError", "Cannot read %1: %2")
                         : QT_TRANSLATE_NOOP("FileError", "Cannot write %1: %2"),
                     {QFileInfo(path).fileName()}, true);
}

FileIdentity identityOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size,
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

} // namespace

// The log's messages stay English: the C locale's are untranslated.
QString englishSystemMessage(int code)
{
    static const locale_t plain = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return QString::fromLocal8Bit(plain ? ::strerror_l(code, plain) : std::strerror(code));
}

FileError fileError(FileError::Operation operation, int code, const char* text,
                    const QStringList& arguments, bool systemMessage)
{
    QStringList all = arguments;
    if (systemMessage)
        all.append(englishSystemMessage(code));
    FileError error{operation, code, filled(QString::fromUtf8(text), all)};
    error.text = text;
    error.arguments = arguments;
    error.systemMessage = systemMessage;
    return error;
}

QString FileError::displayed() const
{
    if (!text)
        return description;
    QStringList all = arguments;
    if (systemMessage) {
        // Where Tarvel shows English, so do the system's messages. Translators give this text
        // their language's code, as Qt's own translations do for the layout direction.
        //: The code of this translation's language, such as "fr"
        const QString language = QCoreApplication::translate("FileError", "LANGUAGE_CODE");
        all.append(language == QLatin1String("LANGUAGE_CODE") ? englishSystemMessage(code)
                                                              : localSystemMessage(code));
    }
    return filled(QCoreApplication::translate("FileError", text), all);
}

std::optional<FileError> readWholeFile(const QString& path, QByteArray& contents, qint64 maxSize,
                                       FileIdentity* identity)
{
    // Plain POSIX calls rather than QFile: the error number decides the reason users see.
    // O_NONBLOCK because opening a FIFO for reading otherwise waits for a writer for ever.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return makeError(FileError::Operation::read, errno, path);
    const auto fail = [&](FileError error) {
        ::close(fd);
        return error;
    };
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return fail(makeError(FileError::Operation::read, errno, path));
    if (S_ISDIR(st.st_mode))
        return fail(makeError(FileError::Operation::read, EISDIR, path));
    if (!S_ISREG(st.st_mode))
        return fail(fileError(FileError::Operation::read, 0,
                              QT_TRANSLATE_NOOP("FileError", "Cannot read %1: not a regular file"),
                              {QFileInfo(path).fileName()}));
    const auto tooLarge = [&] {
        const bool inMiB = maxSize % (1 << 20) == 0;
        return fail(fileError(
            FileError::Operation::read, EFBIG,
            inMiB ? QT_TRANSLATE_NOOP("FileError", "Cannot read %1: larger than %2 MiB")
                  : QT_TRANSLATE_NOOP("FileError", "Cannot read %1: larger than %2 bytes"),
            {QFileInfo(path).fileName(), QString::number(inMiB ? maxSize >> 20 : maxSize)}));
    };
    if (st.st_size > maxSize)
        return tooLarge();
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(makeError(FileError::Operation::read, errno, path));
        }
        if (n == 0)
            break;
        // The file may grow while it is read.
        if (bytes.size() + n > maxSize)
            return tooLarge();
        bytes.append(chunk, qsizetype(n));
    }
    ::close(fd);
    contents = std::move(bytes);
    if (identity)
        *identity = identityOf(st);
    return std::nullopt;
}

std::optional<FileError> writeFileAtomically(const QString& path, const QByteArray& contents,
                                             const std::optional<FileIdentity>& expected)
{
    // QSaveFile does the same dance but reports no error number, and the number is what
    // tells a refused permission from a full disk.
    const auto fail = [&](int code) { return makeError(FileError::Operation::write, code, path); };
    const QByteArray native = QFile::encodeName(path);
    struct stat old {};
    const bool exists = ::stat(native.constData(), &old) == 0;
    const mode_t mode = exists ? (old.st_mode & 07777) : 0644;

    const QFileInfo info(path);
    QByteArray temp =
        QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                          temporaryInfix + QStringLiteral("XXXXXX"));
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
    if (beforeReplaceHook())
        beforeReplaceHook()(path);
    if (expected) {
        // Somebody else (an update of the app, say) may have replaced the file since it was
        // read; renaming the copy of the old contents over it would lose theirs.
        struct stat now
        {
        };
        if (::stat(native.constData(), &now) != 0 || identityOf(now) != *expected) {
            ::unlink(temp.constData());
            FileError error =
                fileError(FileError::Operation::write, 0,
                          QT_TRANSLATE_NOOP("FileError",
                                            "Cannot write %1: it was replaced while being written"),
                          {QFileInfo(path).fileName()});
            error.changedMeanwhile = true;
            return error;
        }
    }
    if (::rename(temp.constData(), native.constData()) != 0) {
        const int code = errno;
        ::unlink(temp.constData());
        return fail(code);
    }
    return std::nullopt;
}

void removeStaleTemporaries(const QString& path)
{
    const QFileInfo info(path);
    const QRegularExpression own(
        QStringLiteral("^\\.") + QRegularExpression::escape(info.fileName()) +
        QRegularExpression::escape(temporaryInfix) + QStringLiteral("[A-Za-z0-9]{6}$"));
    const QDir folder = info.absoluteDir();
    const std::time_t now = std::time(nullptr);
    const QStringList names =
        folder.entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!own.match(name).hasMatch())
            continue;
        const QByteArray native = QFile::encodeName(folder.absoluteFilePath(name));
        struct stat st
        {
        };
        if (::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            now - st.st_mtim.tv_sec > staleAfterSeconds)
            ::unlink(native.constData());
    }
}

void setBeforeReplaceHook(std::function<void(const QString& path)> hook)
{
    beforeReplaceHook() = std::move(hook);
}

std::optional<FileError> listFolder(const QString& path, QStringList& names)
{
    names.clear();
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    if (dir == nullptr)
        return fileError(FileError::Operation::read, errno, QT_TRANSLATE_NOOP("FileError", "%1: %2"),
                         {path}, true);
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(QFile::decodeName(name));
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0)
        return fileError(FileError::Operation::read, error, QT_TRANSLATE_NOOP("FileError", "%1: %2"),
                         {path}, true);
    return std::nullopt;
}

} // namespace tarvel
