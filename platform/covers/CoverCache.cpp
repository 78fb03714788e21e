#include "CoverCache.h"

#include "platform/FileIO.h"
#include "platform/Log.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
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
    const QByteArray digest = QCryptographicHash::hash(
        address.toString(QUrl::FullyEncoded).toUtf8(), QCryptographicHash::Sha256);
    return m_directory + u'/' + QString::fromLatin1(digest.toHex()) + QStringLiteral(".png");
}

std::optional<Artwork> CoverCache::makeArtwork(const QUrl& address, const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        log(QStringLiteral("Writing the cover failed: the image cannot be saved as PNG"));
        return std::nullopt;
    }
    if (!QDir().mkpath(m_directory)) {
        log(QStringLiteral("Writing the cover failed: cannot create ") + m_directory);
        return std::nullopt;
    }
    const QString path = pathFor(address);
    if (const auto error = writeFileAtomically(path, png)) {
        log(QStringLiteral("Writing the cover failed: ") + error->description);
        return std::nullopt;
    }
    // Only the current cover is kept. Only files named like ours are touched.
    static const QRegularExpression ours(QStringLiteral("^[0-9a-f]{64}\\.png$"));
    QDir folder(m_directory);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (ours.match(name).hasMatch() && folder.filePath(name) != path)
            folder.remove(name);
    }
    return Artwork{QUrl::fromLocalFile(path), image.size()};
}

} // namespace tarvel
