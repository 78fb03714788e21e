/*
 * Reads, writes and removes a file's extended attributes by path, following symbolic links. The
 * system calls get the path in the file system's encoding and the attribute's name as UTF-8.
 * Failures come back as errno values, except in value(), where they read as no value.
 */
#include "LinuxExtendedAttributes.h"

#include <QFile>
#include <cerrno>
#include <sys/xattr.h>

namespace tarvel {

std::optional<QByteArray> LinuxExtendedAttributes::value(const QString& path,
                                                         const QString& name) const
{
    const QByteArray file = QFile::encodeName(path);
    const QByteArray key = name.toUtf8();
    // The size first; a value that changes in between reads as none.
    const ssize_t size = ::getxattr(file.constData(), key.constData(), nullptr, 0);
    // An empty value reads as none, just like a missing one.
    if (size <= 0)
        return std::nullopt;
    QByteArray bytes(qsizetype(size), '\0');
    const ssize_t read = ::getxattr(file.constData(), key.constData(), bytes.data(), size_t(size));
    // If a value of 10 bytes has shrunk to 6, this is 6; if it has grown, the call fails with -1.
    if (read != size)
        return std::nullopt;
    return bytes;
}

std::optional<int> LinuxExtendedAttributes::setValue(const QString& path, const QString& name,
                                                     const QByteArray& value)
{
    if (::setxattr(QFile::encodeName(path).constData(), name.toUtf8().constData(),
                   value.constData(), size_t(value.size()), 0) != 0)
        return errno;
    return std::nullopt;
}

std::optional<int> LinuxExtendedAttributes::remove(const QString& path, const QString& name)
{
    // ENODATA is Linux's name for a missing attribute.
    if (::removexattr(QFile::encodeName(path).constData(), name.toUtf8().constData()) != 0 &&
        errno != ENODATA)
        return errno;
    return std::nullopt;
}

} // namespace tarvel
