#include "FolderIcon.h"

#include <QFile>
#include <QFileInfo>

namespace tarvel {

namespace {

const QString entryName = QStringLiteral("/.directory");
const QByteArray entryStart = "[Desktop Entry]\nIcon=";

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
        case ' ': out += i == 0 ? "\\s" : " "; break;
        default: out += c;
        }
    }
    return out;
}

bool isOurEntry(const QByteArray& text)
{
    if (!text.startsWith(entryStart) || !text.endsWith('\n'))
        return false;
    // One line after the group header, and nothing else.
    return text.count('\n') == 2 && text.size() > entryStart.size() + 1;
}

} // namespace

QByteArray folderIconEntry(const QString& iconPath)
{
    return entryStart + escaped(iconPath) + '\n';
}

bool hasCustomFolderIcon(const QString& folder)
{
    return QFileInfo::exists(folder + QStringLiteral("/Icon\r")) || QFileInfo::exists(folder + entryName);
}

std::optional<FileError> setFolderIcon(const QString& folder, const QString& iconPath)
{
    return writeFileAtomically(folder + entryName, folderIconEntry(iconPath));
}

void removeFolderIcon(const QString& folder)
{
    QFile entry(folder + entryName);
    if (!entry.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = entry.read(64 * 1024);
    entry.close();
    if (isOurEntry(text))
        entry.remove();
}

} // namespace tarvel
