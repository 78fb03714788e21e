#include "DesktopUrlOpener.h"

#include "platform/Log.h"

#include <QDesktopServices>
#include <QUrl>

namespace tarvel {

void DesktopUrlOpener::openURL(const QString& address, const QStringList& subjects)
{
    if (address == appManagementSettingsURL) {
        for (const QString& folder : subjects) {
            if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
                log(QStringLiteral("Opening ") + folder + QStringLiteral(" failed"));
        }
        return;
    }
    const QUrl url(address);
    if (!QDesktopServices::openUrl(url))
        log(QStringLiteral("Opening ") + address + QStringLiteral(" failed"));
}

} // namespace tarvel
