#include "SupportFiles.h"

#include "platform/FileIO.h"
#include "platform/Log.h"
#include "platform/MainBundle.h"
#include "platform/Settings.h"
#include "platform/files/FileRemoval.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace tarvel::SupportFiles {

namespace {

const QString loaderName = QStringLiteral("loader.js");

std::optional<QString> resourceFolder(const Platform& platform)
{
    const QString folder = platform.bundle->resourceDirectory();
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

QString describe(const QString& path, int code)
{
    return QStringLiteral("Cannot create %1: %2")
        .arg(QFileInfo(path).fileName(), QString::fromLocal8Bit(std::strerror(code)));
}

/// Creates `path` and any missing parents; a folder already there is left exactly as it is.
/// Only the last folder gets `mode`; the parents get the usual one. On failure, a
/// description of the error.
std::optional<QString> makeDirectory(const QString& path, mode_t mode)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), mode) == 0)
        return std::nullopt;
    int code = errno;
    if (code == ENOENT) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return describe(path, code);
        if (auto error = makeDirectory(parent, 0777))
            return error;
        if (::mkdir(native.constData(), mode) == 0)
            return std::nullopt;
        code = errno;
    }
    if (code == EEXIST) {
        struct stat st {};
        if (::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            return std::nullopt;
    }
    return describe(path, code);
}

} // namespace

QString directory()
{
    // The same place on every platform: the loader tag in Qobuz's page is a fixed text.
    return QDir::homePath() + QStringLiteral("/Library/Application Support/Tarvel");
}

QString socketsDirectory()
{
    return directory() + QStringLiteral("/sockets");
}

std::optional<QString> locate(const QString& relativePath,
                              const QList<std::optional<QString>>& candidates)
{
    for (const std::optional<QString>& folder : candidates) {
        if (!folder)
            continue;
        const QString path = QDir::cleanPath(*folder + u'/' + relativePath);
        if (QFileInfo::exists(path))
            return path;
    }
    return std::nullopt;
}

void install(const Platform& platform)
{
    // The sockets of running Qobuz windows live here: only this user may reach them.
    if (auto error = makeDirectory(socketsDirectory(), 0700)) {
        log(QStringLiteral("Installing support files failed: ") + *error);
        return;
    }
    const std::optional<QString> source = locate(loaderName, {resourceFolder(platform)});
    if (!source) {
        log(QStringLiteral("loader.js not found"));
        return;
    }
    // Written aside and renamed over the old copy, so that a failure leaves the loader that
    // Qobuz already requires in place instead of none at all.
    QByteArray loader;
    if (auto error = readWholeFile(*source, loader)) {
        log(QStringLiteral("Installing support files failed: ") + error->description);
        return;
    }
    const QString target = directory() + u'/' + loaderName;
    const QFileInfo existing(target);
    if (existing.isDir() && !existing.isSymLink()) {
        // No rename replaces a folder; it goes first, as the old loader would.
        if (auto error = removeItem(target)) {
            log(QStringLiteral("Installing support files failed: ") + *error);
            return;
        }
    }
    if (auto error = writeFileAtomically(target, loader)) {
        log(QStringLiteral("Installing support files failed: ") + error->description);
        return;
    }
    writeConfig(platform);
}

bool themeEnabled(const Platform& platform)
{
    return platform.settings->boolValue(QStringLiteral("themeEnabled"), true);
}

Config currentConfig(const Platform& platform)
{
    const QList<std::optional<QString>> candidates = {directory(), resourceFolder(platform)};
    Config config;
    config.css = locate(QStringLiteral("custom.css"), candidates);
    if (const auto fontList = locate(QStringLiteral("Fonts/fonts.json"), candidates))
        config.fonts = QFileInfo(*fontList).path();
    config.theme = themeEnabled(platform);
    config.accent = platform.settings->stringValue(QStringLiteral("accent"));
    return config;
}

QByteArray encode(const Config& config)
{
    // QJsonDocument writes '/' as it is, which keeps the paths readable.
    QJsonObject object;
    if (config.css)
        object.insert(QStringLiteral("css"), *config.css);
    if (config.fonts)
        object.insert(QStringLiteral("fonts"), *config.fonts);
    object.insert(QStringLiteral("theme"), config.theme);
    if (config.accent)
        object.insert(QStringLiteral("accent"), *config.accent);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

void writeConfig(const Platform& platform)
{
    const QByteArray bytes = encode(currentConfig(platform));
    if (auto error = writeFileAtomically(directory() + QStringLiteral("/config.json"), bytes))
        log(QStringLiteral("Writing config.json failed: ") + error->description);
}

} // namespace tarvel::SupportFiles
