/*
 * Names, writes and prunes the PNG files of a cover folder. pathFor derives a file's path from the
 * cover's address, write stores an image at such a path and returns its location and size, and
 * keepOnly deletes the other covers.
 */
#include "CoverCache.h"

#include "platform/FileIO.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace tarvel {

CoverCache::CoverCache(QString directory) : m_directory(std::move(directory)) {}

QString CoverCache::directoryFor(const QString& bundleIdentifier)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u'/' +
           bundleIdentifier + QStringLiteral("/covers");
}

QString CoverCache::pathFor(const QUrl& address) const
{
    // Hashing gives a fixed-length name without characters a file name cannot hold. keepOnly's
    // pattern must match this form, or old covers would stay.
    const QByteArray digest = QCryptographicHash::hash(
        address.toString(QUrl::FullyEncoded).toUtf8(), QCryptographicHash::Sha256);
    return m_directory + u'/' + QString::fromLatin1(digest.toHex()) + QStringLiteral(".png");
}

// Stores the image at the size given; fitting it to `fileSide` is left to the caller.
std::optional<Artwork> CoverCache::write(const QString& path, const QImage& image, QString& failure)
{
    // Encoding in memory first means an image that cannot be encoded leaves no folder or file
    // behind.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // zlib's fastest level: a few times quicker than its default on a photo, and only
    // slightly larger.
    if (!image.save(&buffer, "PNG", 80)) {
        failure = QStringLiteral("the image cannot be saved as PNG");
        return std::nullopt;
    }
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder)) {
        failure = QStringLiteral("cannot create ") + folder;
        return std::nullopt;
    }
    if (const auto error = writeFileAtomically(path, png)) {
        failure = error->description;
        return std::nullopt;
    }
    return Artwork{QUrl::fromLocalFile(path), image.size()};
}

void CoverCache::keepOnly(const std::optional<Artwork>& current)
{
    // Without a current cover this is empty and equals no path below, so every cover file is
    // removed.
    const QString kept = current ? current->location.toLocalFile() : QString();
    // Only files named like ours are touched.
    static const QRegularExpression ours(QStringLiteral("^[0-9a-f]{64}\\.png$"));
    QDir folder(m_directory);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (ours.match(name).hasMatch() && folder.filePath(name) != kept)
            folder.remove(name);
    }
}

} // namespace tarvel
