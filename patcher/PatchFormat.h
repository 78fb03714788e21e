#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tarvel {

class AppLocator;

/// One Qobuz install.
struct QobuzApp {
    QString bundleID;
    QString url; ///< the `.app` bundle directory
    bool operator==(const QobuzApp&) const = default;
};

/// The release app, then the beta; installs are listed in this order everywhere.
inline const QStringList qobuzBundleIDs = {QStringLiteral("com.qobuz.desktop"),
                                           QStringLiteral("com.qobuz.desktop.beta")};

extern const QString loaderTag;
extern const QString loaderTagID;
extern const QStringList legacyLoaderTags;
/// A line feed and four spaces, inserted after the loader tag.
extern const QString tagBreak;
/// In order of preference.
extern const QStringList insertionAnchors;
/// A top-level `Info.plist` key left by an older release that broke the install.
extern const QString reinstallKey;

// English, as compared; translated in the "Patcher" context where they are shown, after an
// install's name and a colon, and in parentheses inside a sentence.
//: A status after a colon, not a sentence
inline const QString reinstallReason =
    QStringLiteral(QT_TRANSLATE_NOOP("Patcher", "Needs reinstalling (an older Tarvel broke it)"));
//: A status after a colon, not a sentence
inline const QString noPlaceReason = QStringLiteral(
    QT_TRANSLATE_NOOP("Patcher", "app.html has changed; no place to add the loader"));
//: A status after a colon, not a sentence
inline const QString unreadablePageReason =
    QStringLiteral(QT_TRANSLATE_NOOP("Patcher", "Can't read app.html"));

QList<QobuzApp> locateInstalls(const AppLocator& locator);
QString pagePath(const QobuzApp& app);
QString infoPlistPath(const QobuzApp& app);

bool isPatched(const QString& page);
QString removeTags(QString page, const QStringList& tags);
/// The page with the loader tag inserted, or none when no anchor occurs (`noPlaceReason`).
std::optional<QString> insertLoader(const QString& page);
bool needsReinstall(const QobuzApp& app);
QString displayName(const QobuzApp& app);

} // namespace tarvel
