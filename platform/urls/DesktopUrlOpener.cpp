/*
 * Passes addresses to the desktop's handler, swaps the one macOS settings address for the given
 * folders, and logs a failure with a hint when xdg-open is absent.
 */
#include "DesktopUrlOpener.h"

#include "platform/Log.h"

#include <QDesktopServices>
#include <QStandardPaths>
#include <QUrl>

namespace tarvel {

namespace {

bool open(const QUrl& url, const QString& shown)
{
    if (QDesktopServices::openUrl(url))
        return true;
    QString line = QStringLiteral("Opening ") + shown + QStringLiteral(" failed");
    // Qt opens files and folders with xdg-open; without it nothing can open them.
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        line += QStringLiteral(": xdg-open (xdg-utils) is not installed");
    log(line);
    return false;
}

} // namespace

bool DesktopUrlOpener::openURL(const QString& address, const QStringList& subjects)
{
    if (address == appManagementSettingsURL) {
        bool opened = true;
        // The call stands left of && so that one failure does not keep the remaining folders from
        // being opened; with no subjects the result is true.
        for (const QString& folder : subjects)
            opened = open(QUrl::fromLocalFile(folder), folder) && opened;
        return opened;
    }
    return open(QUrl(address), address);
}

} // namespace tarvel
