/*
 * Finds the installs and works out the changes to the text of their app.html. The page functions
 * take and return strings, so reading and writing the file is up to the caller. Removal undoes
 * insertion exactly because both use the same tag and break.
 */
#include "PatchFormat.h"

#include "platform/AppLocator.h"
#include "platform/PropertyList.h"

#include <QFileInfo>

namespace tarvel {

// removeTags matches this text character for character. If it changes, the former text must join
// legacyLoaderTags, or pages that carry it can't be cleaned.
const QString loaderTag = QStringLiteral(
    "<script id=\"tarvel-loader\">try{require(require('path').join(require('os').homedir(),"
    "'Library/Application Support/Tarvel/loader.js'))}catch(e){console.error('[Tarvel] loader "
    "failed',e)}</script>");

const QString loaderTagID = QStringLiteral("tarvel-loader");

const QStringList legacyLoaderTags = {QStringLiteral(
    "<script id=\"corvale-loader\">try{require(require('path').join(require('os').homedir(),"
    "'Library/Application Support/Corvale/loader.js'))}catch(e){console.error('[Corvale] loader "
    "failed',e)}</script>")};

const QString tagBreak = QStringLiteral("\n    ");

const QStringList insertionAnchors = {QStringLiteral("<script src=\"/bundle.js\"></script>"),
                                      QStringLiteral("</body>")};

const QString reinstallKey = QStringLiteral("TarvelIcon");

QList<QobuzApp> locateInstalls(const AppLocator& locator)
{
    QList<QobuzApp> apps;
    for (const QString& id : qobuzBundleIDs) {
        if (auto url = locator.urlForApplication(id))
            apps.append({id, *url});
    }
    return apps;
}

QString pagePath(const QobuzApp& app)
{
    return app.url + QStringLiteral("/Contents/Resources/app/app.html");
}

QString infoPlistPath(const QobuzApp& app)
{
    return app.url + QStringLiteral("/Contents/Info.plist");
}

bool isPatched(const QString& page)
{
    // The id alone decides; a legacy tag has another id and doesn't count as patched.
    return page.contains(loaderTagID);
}

QString removeTags(QString page, const QStringList& tags)
{
    for (const QString& tag : tags) {
        // The longer form goes first: the other order would leave the line feed and spaces behind.
        page.replace(tag + tagBreak, QString());
        page.replace(tag, QString());
    }
    return page;
}

std::optional<QString> insertLoader(const QString& page)
{
    // The most preferred anchor wins wherever it stands, not the earliest one.
    for (const QString& anchor : insertionAnchors) {
        // An existing loader isn't looked for, so callers must check isPatched first or the page
        // gets a second one.
        const qsizetype at = page.indexOf(anchor);
        if (at >= 0) {
            QString patched = page;
            patched.insert(at, loaderTag + tagBreak);
            return patched;
        }
    }
    return std::nullopt;
}

bool needsReinstall(const QobuzApp& app)
{
    const auto info = readPropertyListDictionary(infoPlistPath(app));
    return info && info->contains(reinstallKey);
}

QString displayName(const QobuzApp& app)
{
    // Only the last suffix is cut: "Name 1.2.app" gives "Name 1.2".
    return QFileInfo(app.url).completeBaseName();
}

} // namespace tarvel
