#include "Patcher.h"
#include "platform/ExtendedAttributes.h"
#include "platform/Log.h"
#include "platform/MainBundle.h"
#include "platform/workspace/FolderIcon.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace tarvel {

// The install's custom icon, set along with the patch and taken back with it. A marker on
// the bundle directory records which icon Tarvel set, so that the icon is set once, set
// again only when Tarvel ships another, and never replaces or removes somebody else's.

namespace {

QString bundleFileName(const QobuzApp& app)
{
    return QFileInfo(app.url).fileName();
}

/// The failure to set the icon: a write failure naming the bundle, and its cause.
FileError iconWriteFailed(const QobuzApp& app, int code)
{
    return fileError(FileError::Operation::write, code,
                     QT_TRANSLATE_NOOP("FileError", "Cannot set the icon of %1: %2"),
                     {bundleFileName(app)}, true);
}

/// Why `bytes` is no icon Qt can read, or nothing when it is one.
std::optional<FileError> undecodableIcon(const QByteArray& bytes, const QobuzApp& app)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    if (!reader.read().isNull())
        return std::nullopt;
    // Qt reads icns only through the plugin of its image formats package.
    if (!QImageReader::supportedImageFormats().contains("icns"))
        return fileError(FileError::Operation::read, 0,
                         QT_TRANSLATE_NOOP("FileError", "Cannot set the icon of %1: no image "
                                                        "plugin for icns is installed"),
                         {bundleFileName(app)});
    return fileError(FileError::Operation::read, 0,
                     QT_TRANSLATE_NOOP("FileError", "Cannot set the icon of %1: the icon is not "
                                                    "a readable image (%2)"),
                     {bundleFileName(app), reader.errorString()});
}

FileError markerError(const QobuzApp& app, int code)
{
    // Error numbers outside the known range read as a plain input/output error.
    if (code <= 0 || code > 4095)
        code = EIO;
    return fileError(FileError::Operation::write, code,
                     QT_TRANSLATE_NOOP("FileError", "Cannot record the icon on %1: %2"),
                     {bundleFileName(app)}, true);
}

/// Which version of a file, as `readWholeFile` tells it.
std::optional<FileIdentity> identityOf(const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, st.st_size,
                        qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

QByteArray sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

std::optional<QString> Patcher::iconResource()
{
    if (!m_iconResource)
        m_iconResource = m_platform.bundle->resourcePath(QStringLiteral("Qobuz"), QStringLiteral("icns"),
                                                         QStringLiteral("QobuzIcon"));
    return *m_iconResource;
}

QString Patcher::iconMarkerName() const
{
    // Unprivileged processes may set attributes in the user namespace only.
    return QStringLiteral("user.") +
           m_platform.bundle->bundleIdentifier().value_or(QStringLiteral("app.tarvel.Tarvel")) +
           QStringLiteral(".icon");
}

std::optional<QString> Patcher::readIconMarker(const QobuzApp& app) const
{
    const std::optional<QByteArray> value = m_platform.attributes->value(app.url, iconMarkerName());
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(*value);
}

std::optional<FileError> Patcher::writeIconMarker(const std::optional<QString>& digest,
                                                  const QobuzApp& app) const
{
    const std::optional<int> code =
        digest ? m_platform.attributes->setValue(app.url, iconMarkerName(), digest->toUtf8())
               : m_platform.attributes->remove(app.url, iconMarkerName());
    if (code)
        return markerError(app, *code);
    return std::nullopt;
}

bool Patcher::hasSettled(const QobuzApp& app)
{
    struct stat st
    {
    };
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // An installer at work adds to Contents; Tarvel's icon and a file manager's settings
    // go beside it, in the bundle's own folder, and say nothing of an installer.
    if (::stat(QFile::encodeName(app.url + QStringLiteral("/Contents")).constData(), &st) != 0)
        return false; // gone, or going
    // A time ahead of the clock says nothing of an installer at work now.
    const auto age = now.tv_sec - st.st_mtim.tv_sec;
    const bool settled = age >= iconSettleTime.count() || age < 0;
    if (!settled && !m_settleRetryQueued) {
        m_settleRetryQueued = true;
        QPointer<Patcher> weak(this);
        m_platform.clock->runAfter(iconSettleTime, [weak] {
            if (!weak)
                return;
            weak->m_settleRetryQueued = false;
            if (weak->autoPatch)
                weak->refresh();
        });
    }
    return settled;
}

std::optional<FileError> Patcher::installIcon(const QobuzApp& app)
{
    const std::optional<QString> resource = iconResource();
    if (!resource)
        return std::nullopt;
    // Read and hashed again only when the file has changed: every refresh comes here.
    QByteArray bytes;
    const auto readIcon = [&]() -> std::optional<FileError> {
        FileIdentity identity;
        if (auto error = readWholeFile(*resource, bytes, qint64(64) << 20, &identity))
            return error;
        m_iconDigest = IconDigest{identity, QString::fromLatin1(sha256Hex(bytes))};
        return std::nullopt;
    };
    const std::optional<FileIdentity> current = identityOf(*resource);
    if (!m_iconDigest || !current || m_iconDigest->identity != *current) {
        if (auto error = readIcon())
            return error;
    }
    const QString digest = m_iconDigest->digest;

    if (const std::optional<QString> marker = readIconMarker(app)) {
        if (*marker == digest)
            return std::nullopt; // in place, even if somebody took the icon itself away
        // Tarvel's icon has changed since it was set.
    } else if (hasCustomFolderIcon(app.url)) {
        return std::nullopt; // somebody else's icon
    }

    if (!hasSettled(app))
        return std::nullopt; // set by a refresh once it has
    if (bytes.isEmpty() || m_iconDigest->digest != digest) {
        if (auto error = readIcon())
            return error;
        if (m_iconDigest->digest != digest)
            return std::nullopt; // changed this moment; the next refresh sets the new one
    }
    if (auto error = undecodableIcon(bytes, app))
        return error;
    if (auto error = setFolderIcon(app.url, bytes))
        return iconWriteFailed(app, error->code);
    if (auto error = writeIconMarker(digest, app)) {
        // An icon without its marker would later pass for somebody else's and never be
        // taken back.
        removeFolderIcon(app.url);
        return error;
    }
    log(QStringLiteral("Installed icon in ") + displayName(app));
    return std::nullopt;
}

std::optional<FileError> Patcher::removeIcon(const QobuzApp& app)
{
    if (!readIconMarker(app))
        return std::nullopt; // not an icon that Tarvel recorded
    removeFolderIcon(app.url);
    if (auto error = writeIconMarker(std::nullopt, app))
        return error;
    log(QStringLiteral("Removed icon from ") + displayName(app));
    return std::nullopt;
}

} // namespace tarvel
