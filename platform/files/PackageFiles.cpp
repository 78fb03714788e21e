#include "PackageFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace tarvel {

namespace {

/// `path` with its folder's links resolved, the name itself kept (a link is its own file).
QString throughLinks(const QString& path)
{
    const QFileInfo info(QDir::cleanPath(path));
    const QString folder = QFileInfo(info.path()).canonicalFilePath();
    return folder.isEmpty() ? info.filePath() : QDir::cleanPath(folder + u'/' + info.fileName());
}

} // namespace

std::optional<PackagedFile> packagedFile(const QStringList& paths, const QString& infoFolder)
{
    // Each path as asked and as the file system resolves it: a package lists its files by
    // the paths it shipped them under.
    QHash<QByteArray, QString> wanted;
    for (const QString& path : paths) {
        wanted.insert(QFile::encodeName(QDir::cleanPath(path)), path);
        wanted.insert(QFile::encodeName(throughLinks(path)), path);
    }
    const QStringList lists =
        QDir(infoFolder).entryList({QStringLiteral("*.list")}, QDir::Files, QDir::Name);
    for (const QString& name : lists) {
        QFile list(infoFolder + u'/' + name);
        if (!list.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = list.readAll().split('\n');
        for (const QByteArray& line : lines) {
            const auto found = wanted.constFind(line);
            if (found != wanted.constEnd())
                return PackagedFile{*found, name.chopped(5)};
        }
    }
    return std::nullopt;
}

} // namespace tarvel
