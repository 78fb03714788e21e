#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace tarvel::update {

/// One release offered by the feed.
///
/// The feed is an RSS document (its own elements in the namespace
/// "https://tarvel.app/xmlns/update", prefix `tarvel`) whose items look like this:
///
///     <item>
///       <title>Tarvel 1.2.0</title>
///       <tarvel:version>1.2.0</tarvel:version>
///       <description>What changed, as text or HTML</description>
///       <tarvel:releaseNotesLink>https://example.org/notes/1.2.0</tarvel:releaseNotesLink>
///       <enclosure url="https://example.org/Tarvel-1.2.0.tar.gz" length="1234567"
///                  type="application/gzip" tarvel:edSignature="BASE64"/>
///     </item>
///
/// `tarvel:edSignature` is the Ed25519 signature of the enclosure's exact bytes. The version
/// may also stand on the enclosure as `tarvel:version`.
struct FeedItem {
    QString title;
    QString version;
    QString notes;      ///< the description, as given (text or HTML)
    QUrl notesLink;     ///< an http(s) address with the release notes, when given
    QUrl enclosureUrl;  ///< always http or https
    qint64 length = 0;  ///< as the feed declares it; 0 when not given
    QString type;
    QByteArray signature; ///< 64 bytes
};

struct Feed {
    QList<FeedItem> items;
    /// Why items were left out (no version, no signature, an address that is not http(s)).
    QStringList droppedItems;
};

/// Reads a feed. Relative addresses are resolved against `base`. Absent when the document is
/// not well-formed XML or not an RSS feed; `error` then says why.
std::optional<Feed> parseFeed(const QByteArray& document, const QUrl& base, QString* error);

/// The item to offer: the newest one newer than `currentVersion`, unless it is no newer than
/// `skippedVersion` (the user asked not to be told about it).
std::optional<FeedItem> bestItem(const QList<FeedItem>& items, const QString& currentVersion,
                                 const std::optional<QString>& skippedVersion);

/// True for http and https addresses, the only ones the updater fetches.
bool isWebUrl(const QUrl& url);

} // namespace tarvel::update
