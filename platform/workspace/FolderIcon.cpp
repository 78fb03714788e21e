/*
 * Sets, detects and removes a folder's icon by editing the text of its .directory entry and
 * keeping a hidden image copy beside it. Edits work on lines: the text is split, the main group's
 * range is found, the Icon line in it is changed, and the lines are joined again. Setting and
 * removing build the same copy path, which is how removal recognises the line it may take out.
 * Detection counts an unreadable entry as an icon, while setting fails on one.
 */
#include "FolderIcon.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

namespace tarvel {

namespace {

const QString entryName = QStringLiteral("/.directory");
const QString copyName = QStringLiteral("/.tarvel-icon.icns");
const QByteArray mainGroup = "[Desktop Entry]";
// Real entries are a few lines; a larger one is left unread.
constexpr qint64 maxEntrySize = 64 * 1024;

/// A value escaped as desktop entries require.
QByteArray escaped(const QString& value)
{
    QByteArray out;
    const QByteArray bytes = value.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        // A space needs escaping just at the start, where a reader would skip it: " a b" becomes
        // "\sa b".
        case ' ': out += i == 0 ? "\\s" : " "; break;
        default: out += c;
        }
    }
    return out;
}

bool isGroupHeader(const QByteArray& line)
{
    const QByteArray trimmed = line.trimmed();
    return trimmed.startsWith('[') && trimmed.endsWith(']');
}

/// Whether the line sets the key `Icon` (not a translated `Icon[de]`).
bool isIconLine(const QByteArray& line)
{
    const qsizetype equals = line.indexOf('=');
    return equals > 0 && line.left(equals).trimmed() == "Icon";
}

QByteArray iconLine(const QString& iconPath)
{
    return "Icon=" + escaped(iconPath);
}

struct Lines
{
    QList<QByteArray> lines;
    bool endsWithBreak = true;
};

Lines split(const QByteArray& text)
{
    Lines result;
    if (text.isEmpty())
        return result;
    // "a\n" splits into "a" and an empty piece; that piece is dropped here and join puts the break
    // back, so unedited text survives the round trip.
    result.endsWithBreak = text.endsWith('\n');
    result.lines = text.split('\n');
    if (result.endsWithBreak)
        result.lines.removeLast();
    return result;
}

QByteArray join(const Lines& lines)
{
    QByteArray text = lines.lines.join('\n');
    if (!lines.lines.isEmpty() && lines.endsWithBreak)
        text += '\n';
    return text;
}

/// The range of lines of the main group: its header and the lines up to the next group.
std::optional<std::pair<qsizetype, qsizetype>> mainGroupRange(const QList<QByteArray>& lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed() != mainGroup)
            continue;
        qsizetype end = i + 1;
        while (end < lines.size() && !isGroupHeader(lines[end]))
            ++end;
        return std::pair{i, end};
    }
    return std::nullopt;
}

// Absent both for a missing entry and for one that cannot be read or is too large; a caller that
// must tell them apart checks for existence first.
std::optional<QByteArray> readEntry(const QString& folder)
{
    QByteArray text;
    if (readWholeFile(folder + entryName, text, maxEntrySize))
        return std::nullopt;
    return text;
}

} // namespace

QString folderIconCopyPath(const QString& folder)
{
    return QFileInfo(folder).absoluteFilePath() + copyName;
}

QByteArray entryWithIcon(const QByteArray& entry, const QString& iconPath)
{
    Lines lines = split(entry);
    const QByteArray line = iconLine(iconPath);
    const auto range = mainGroupRange(lines.lines);
    if (!range) {
        // Prepended in reverse, so the header ends up first: an empty entry becomes the header,
        // the Icon line and a final break.
        lines.lines.prepend(line);
        lines.lines.prepend(mainGroup);
        lines.endsWithBreak = true;
        return join(lines);
    }
    for (qsizetype i = range->first + 1; i < range->second; ++i) {
        if (isIconLine(lines.lines[i])) {
            lines.lines[i] = line;
            return join(lines);
        }
    }
    lines.lines.insert(range->first + 1, line);
    return join(lines);
}

QByteArray entryWithoutIcon(const QByteArray& entry, const QString& iconPath)
{
    Lines lines = split(entry);
    const auto range = mainGroupRange(lines.lines);
    if (!range)
        return entry;
    // Compared as a whole line, so an Icon that names another image stays.
    const QByteArray ours = iconLine(iconPath);
    qsizetype end = range->second;
    bool removed = false;
    for (qsizetype i = range->first + 1; i < end;) {
        if (isIconLine(lines.lines[i]) && lines.lines[i].trimmed() == ours) {
            lines.lines.removeAt(i);
            --end;
            removed = true;
        } else {
            ++i;
        }
    }
    // Returning the input untouched lets removeFolderIcon see that there is nothing to write.
    if (!removed)
        return entry;
    // Blank lines do not keep the group alive, but a comment or another key does.
    bool groupEmpty = true;
    for (qsizetype i = range->first + 1; i < end; ++i)
        groupEmpty = groupEmpty && lines.lines[i].trimmed().isEmpty();
    if (groupEmpty)
        lines.lines.remove(range->first, end - range->first);
    return join(lines);
}

bool hasCustomFolderIcon(const QString& folder)
{
    if (QFileInfo::exists(folder + QStringLiteral("/Icon\r")))
        return true;
    if (!QFileInfo::exists(folder + entryName))
        return false;
    // An entry that cannot be read may name an icon; it is somebody else's either way.
    const std::optional<QByteArray> entry = readEntry(folder);
    if (!entry)
        return true;
    const Lines lines = split(*entry);
    const auto range = mainGroupRange(lines.lines);
    if (!range)
        return false;
    for (qsizetype i = range->first + 1; i < range->second; ++i) {
        if (isIconLine(lines.lines[i]))
            return true;
    }
    return false;
}

std::optional<FileError> setFolderIcon(const QString& folder, const QByteArray& image)
{
    const QString copy = folderIconCopyPath(folder);
    // The image is written first, so that the entry does not name a file that is not there yet.
    if (auto error = writeFileAtomically(copy, image))
        return error;
    QByteArray entry;
    // A missing entry starts from empty text, but one that exists and cannot be read stops the
    // change, since writing would lose its contents.
    if (QFileInfo::exists(folder + entryName)) {
        if (auto error = readWholeFile(folder + entryName, entry, maxEntrySize)) {
            QFile::remove(copy);
            return error;
        }
    }
    if (auto error = writeFileAtomically(folder + entryName, entryWithIcon(entry, copy))) {
        QFile::remove(copy);
        return error;
    }
    return std::nullopt;
}

void removeFolderIcon(const QString& folder)
{
    const QString copy = folderIconCopyPath(folder);
    if (const std::optional<QByteArray> entry = readEntry(folder)) {
        const QByteArray left = entryWithoutIcon(*entry, copy);
        if (left != *entry) {
            if (left.trimmed().isEmpty())
                QFile::remove(folder + entryName);
            else
                writeFileAtomically(folder + entryName, left);
        }
    }
    // Reached even when the entry was unreadable or names another icon.
    QFile::remove(copy);
}

} // namespace tarvel
