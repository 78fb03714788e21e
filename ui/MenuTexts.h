#pragma once

#include <QString>

namespace tarvel {

/// The texts of the track display. Character counts are user-perceived characters: an
/// accented letter or an emoji counts as one.
namespace MenuTexts {

inline constexpr int menuBarLimit = 32;
inline const QString nothingPlaying =
    QStringLiteral(QT_TRANSLATE_NOOP("MenuTexts", "Nothing playing"));
inline const QString idleTooltip = QStringLiteral("Qobuz");

/// The number of user-perceived characters in `text`.
int characterCount(const QString& text);
/// `text` cut to `limit` characters: unchanged when it fits, else its first `limit - 1`
/// characters followed by "…".
QString truncated(const QString& text, int limit);

/// `text` with every control character and line or paragraph separator as a space. A tab in
/// a menu entry starts its shortcut column, and a line break splits the tooltip's title from
/// its text, so a track's texts must hold neither.
QString singleLine(const QString& text);

/// The status item's title: a space and "title – artist" (cut to 32 characters), or empty
/// when nothing plays or track information is hidden.
QString menuBarTitle(const QString& title, const QString& artist, bool showsTrackInfo);
/// "title\nartist", or "Qobuz" when nothing plays.
QString tooltip(const QString& title, const QString& artist);
/// The menu's first line: the title, or "Nothing playing".
QString trackLine(const QString& title);
/// The menu's second line: artist and album joined by " — ", leaving out empty ones.
QString detailLine(const QString& artist, const QString& album);
/// A text shown as a menu entry's title: on one line, and with "&" doubled, which would
/// otherwise mark a shortcut letter.
QString menuTitle(const QString& text);

} // namespace MenuTexts

} // namespace tarvel
