#include "XdgAutostartItem.h"

#include "platform/FileIO.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace tarvel {

XdgAutostartItem::XdgAutostartItem(QString bundleID, QString executablePath)
    : m_bundleID(std::move(bundleID)), m_executablePath(std::move(executablePath))
{
}

QString XdgAutostartItem::entryPath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/") + m_bundleID + QStringLiteral(".desktop");
}

QString XdgAutostartItem::quoteExecArgument(const QString& argument)
{
    QString quoted;
    quoted.reserve(argument.size() + 2);
    quoted += u'"';
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%'; // a lone % would start a field code
        quoted += c;
    }
    quoted += u'"';

    // The key file's own string escapes are undone before the quoting is read.
    return keyFileString(quoted);
}

QString XdgAutostartItem::keyFileString(const QString& text)
{
    QString value;
    value.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\')
            value += QStringLiteral("\\\\");
        else if (c == u'\n')
            value += QStringLiteral("\\n");
        else if (c == u'\t')
            value += QStringLiteral("\\t");
        else if (c == u'\r')
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    return value;
}

QByteArray XdgAutostartItem::entryContents() const
{
    // TryExec: once the program is gone (a package removed without Uninstall), desktops
    // skip the entry instead of failing to start it at every login.
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Tarvel\nExec=") +
                         quoteExecArgument(m_executablePath) + QStringLiteral("\nTryExec=") +
                         keyFileString(m_executablePath) + u'\n';
    return text.toUtf8();
}

std::optional<QString> XdgAutostartItem::registerItem()
{
    const QString path = entryPath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("Cannot create ") + folder;
    if (auto error = writeFileAtomically(path, entryContents()))
        return error->description;
    return std::nullopt;
}

std::optional<QString> XdgAutostartItem::unregisterItem()
{
    const QString path = entryPath();
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        return QStringLiteral("Cannot remove ") + path + QStringLiteral(": ") +
               QString::fromLocal8Bit(std::strerror(errno));
    // The folder stays, even empty: the user may have made it.
    return std::nullopt;
}

LoginItemService::Status XdgAutostartItem::status() const
{
    QByteArray bytes;
    if (readWholeFile(entryPath(), bytes))
        return Status::notRegistered;
    // Hidden=true in the main group means "deleted" to every desktop session;
    // X-GNOME-Autostart-enabled=false is how GNOME's own tools switch an entry off.
    bool inMainGroup = false;
    for (const QByteArray& rawLine : bytes.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if ((key == "Hidden" && value == "true") ||
            (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return Status::notRegistered;
    }
    return Status::enabled;
}

void XdgAutostartItem::openLoginItemsSettings()
{
    const QString folder = QFileInfo(entryPath()).absolutePath();
    QDir().mkpath(folder);
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace tarvel
