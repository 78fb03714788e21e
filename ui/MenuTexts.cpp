/*
 * Turns a track's title, artist and album into the strings for the status item, its tooltip and
 * the menu. Track texts pass through singleLine before they are joined, so the tooltip's own line
 * break, added afterwards, survives. An empty title stands for nothing playing.
 */
#include "MenuTexts.h"

#include "platform/Translations.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace tarvel::MenuTexts {

int characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // The finder returns -1 past the last boundary, so empty text counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString truncated(const QString& text, int limit)
{
    if (characterCount(text) <= limit)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    // Boundaries are QChar offsets that never fall inside a surrogate pair or before a combining
    // accent. With limit 32, 31 characters stay and the ellipsis is the 32nd.
    for (int i = 0; i < limit - 1; ++i)
        end = finder.toNextBoundary();
    return text.left(end) + QChar(0x2026);
}

QString singleLine(const QString& text)
{
    QString line = text;
    for (QChar& c : line) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = u' ';
    }
    return line;
}

QString menuBarTitle(const QString& title, const QString& artist, bool showsTrackInfo)
{
    if (!showsTrackInfo || title.isEmpty())
        return {};
    QString text = singleLine(title);
    if (!artist.isEmpty())
        text += QStringLiteral(" \u2013 ") + singleLine(artist);
    // The limit covers the joined text, so a long title can push the artist out. The leading space
    // comes on top: 33 characters at most.
    return u' ' + truncated(text, menuBarLimit);
}

QString tooltip(const QString& title, const QString& artist)
{
    if (title.isEmpty())
        return idleTooltip;
    return singleLine(title) + u'\n' + singleLine(artist);
}

QString trackLine(const QString& title)
{
    return title.isEmpty() ? translated("MenuTexts", nothingPlaying) : singleLine(title);
}

QString detailLine(const QString& artist, const QString& album)
{
    QStringList parts;
    if (!artist.isEmpty())
        parts << singleLine(artist);
    if (!album.isEmpty())
        parts << singleLine(album);
    return parts.join(QStringLiteral(" \u2014 "));
}

QString menuTitle(const QString& text)
{
    QString escaped = singleLine(text);
    escaped.replace(u'&', QStringLiteral("&&"));
    return escaped;
}

} // namespace tarvel::MenuTexts
