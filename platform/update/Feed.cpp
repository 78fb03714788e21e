/*
 * Turns the bytes of an RSS document into a list of update items, and picks from such a list the
 * one worth offering. parseFeed walks the XML with a stream reader and hands the items it meets to
 * an ItemReader, which collects the fields and then names the first reason, if any, to leave the
 * item out. Accepted items get their signature decoded; rejected ones survive as text in
 * droppedItems. One QXmlStreamReader is shared throughout, so a step that is given an element must
 * leave the reader at that element's end.
 */
#include "Feed.h"

#include "Version.h"

#include <QXmlStreamReader>

namespace tarvel::update {

namespace {

// The returned view points into `attributes`, so it has to be used or copied while that list is
// alive. A missing attribute gives an empty view.
QStringView attribute(const QXmlStreamAttributes& attributes, QStringView name)
{
    // Feeds in the wild put these with or without a namespace prefix; the local name decides.
    for (const QXmlStreamAttribute& a : attributes)
        if (a.name() == name)
            return a.value();
    return {};
}

// Serves one item: read() fills the fields, then problem() judges them.
struct ItemReader {
    QXmlStreamReader& xml;
    const QUrl& base;

    FeedItem item;
    QString enclosureVersion;
    QString signatureText;
    bool hasEnclosure = false;

    // Reads up to the item's end element.
    void read()
    {
        // Each branch consumes its whole child element; otherwise the loop would stop early or
        // take nested elements for the item's own.
        while (xml.readNextStartElement()) {
            const QStringView name = xml.name();
            if (name == u"title") {
                // Markup inside the text adds its own text; by default the reader would raise an
                // error, which costs the whole feed.
                item.title = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            } else if (name == u"version") {
                item.version = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            } else if (name == u"description") {
                item.notes = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            } else if (name == u"releaseNotesLink") {
                const QUrl link = base.resolved(
                    QUrl(xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed()));
                // A link of another kind is ignored without dropping the item.
                if (isWebUrl(link))
                    item.notesLink = link;
            } else if (name == u"enclosure" && !hasEnclosure) {
                // Later enclosures are skipped, so address, length and signature come from the
                // same element.
                hasEnclosure = true;
                const QXmlStreamAttributes a = xml.attributes();
                item.enclosureUrl = base.resolved(QUrl(attribute(a, u"url").trimmed().toString()));
                bool ok = false;
                const qint64 length = attribute(a, u"length").trimmed().toLongLong(&ok);
                // Missing, malformed, negative or overflowing lengths become 0: "1234567" is kept,
                // "-5" is not.
                item.length = ok && length > 0 ? length : 0;
                item.type = attribute(a, u"type").toString();
                signatureText = attribute(a, u"edSignature").trimmed().toString();
                enclosureVersion = attribute(a, u"version").trimmed().toString();
                xml.skipCurrentElement();
            } else {
                xml.skipCurrentElement();
            }
        }
        // Just an empty version falls back to the enclosure's; a non-numeric one stays and gets
        // the item dropped.
        if (item.version.isEmpty())
            item.version = enclosureVersion;
    }

    // Why the item cannot be offered; empty when it can.
    QString problem() const
    {
        const QString label = item.title.isEmpty() ? QStringLiteral("an item") : item.title;
        if (!versionComponents(item.version))
            return label + QStringLiteral(": no numeric version");
        if (!hasEnclosure)
            return label + QStringLiteral(": no enclosure");
        if (!isWebUrl(item.enclosureUrl))
            return label + QStringLiteral(": the enclosure address is not http or https");
        if (signatureText.isEmpty())
            return label + QStringLiteral(": the enclosure is not signed");
        const auto decoded = QByteArray::fromBase64Encoding(signatureText.toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        // 64 bytes take 88 characters of padded base64.
        if (!decoded || decoded.decoded.size() != 64)
            return label + QStringLiteral(": the signature is not 64 bytes of base64");
        return {};
    }
};

} // namespace

bool isWebUrl(const QUrl& url)
{
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == u"https" || url.scheme() == u"http");
}

std::optional<Feed> parseFeed(const QByteArray& document, const QUrl& base, QString* error)
{
    QXmlStreamReader xml(document);
    const auto xmlError = [&xml] {
        return QStringLiteral("%1 (line %2, column %3)")
            .arg(xml.errorString())
            .arg(xml.lineNumber())
            .arg(xml.columnNumber());
    };
    Feed feed;
    if (!xml.readNextStartElement()) {
        if (error)
            *error = xml.hasError() ? xmlError() : QStringLiteral("the document has no elements");
        return std::nullopt;
    }
    if (xml.name() != u"rss") {
        if (error)
            *error = QStringLiteral("the document is not an RSS feed");
        return std::nullopt;
    }
    // Items may stand in the channel (as RSS has it) or, leniently, straight under the root.
    int depth = 1;
    // Depth is 1 inside the root, 2 inside the channel and 0 after the root's end. Items and
    // skipped elements consume their own end tags, so they never change it.
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"item") {
                ItemReader reader{xml, base, {}, {}, {}, false};
                reader.read();
                const QString problem = reader.problem();
                if (problem.isEmpty()) {
                    // problem() has already decoded this text strictly, so the lenient decoding
                    // here cannot differ.
                    reader.item.signature = QByteArray::fromBase64(reader.signatureText.toLatin1());
                    feed.items.append(reader.item);
                } else {
                    feed.droppedItems.append(problem);
                }
            } else if (xml.name() == u"channel" && depth == 1) {
                ++depth;
            } else {
                xml.skipCurrentElement();
            }
        }
    }
    // atEnd() is also true after an error, so a document broken halfway lands here and the items
    // read so far are discarded.
    if (xml.hasError()) {
        if (error)
            *error = xmlError();
        return std::nullopt;
    }
    return feed;
}

std::optional<FeedItem> bestItem(const QList<FeedItem>& items, const QString& currentVersion,
                                 const std::optional<QString>& skippedVersion)
{
    const FeedItem* best = nullptr;
    // Among equal versions the first in the feed wins, as a later one must compare greater.
    for (const FeedItem& item : items)
        if (!best || compareVersions(item.version, best->version) > 0)
            best = &item;
    if (!best || compareVersions(best->version, currentVersion) <= 0)
        return std::nullopt;
    // Testing the best item is enough, since the rest are no newer: with 1.1 and 1.2 listed and
    // 1.2 skipped, nothing is offered, but a 1.3 would be. A skipped value that is not a numeric
    // version is ignored.
    if (skippedVersion && versionComponents(*skippedVersion) &&
        compareVersions(best->version, *skippedVersion) <= 0)
        return std::nullopt;
    return *best;
}

} // namespace tarvel::update
