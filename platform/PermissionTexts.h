#pragma once

#include <QCoreApplication>
#include <QString>

namespace tarvel {

/// The texts that tell the user where the permission to change Qobuz is granted. On macOS
/// that is the App Management pane of System Settings; on Linux it is the file permissions
/// of the Qobuz install itself, whose folder the same buttons open. Each platform has its
/// own file; the flows, their order and their buttons are the same everywhere.
struct PermissionTexts
{
    /// The reason of a failed status, compared by exact text.
    QString reason;
    /// The onboarding's `permissionText`.
    QString permissionText;
    /// The permission alert's first button.
    QString openButton;
    /// The Try Again alert's message, its text on a first try and on a retry.
    QString turnOnMessage;
    QString turnOnText;
    QString retryText;
    /// The patch section's menu entry and the uninstall failure alert's first button.
    QString menuEntry;
    QString uninstallButton;
};

const PermissionTexts& permissionTexts();

/// One of the texts above in the user's language. The texts themselves stay English: they
/// are made before the translations load, and the reason is compared by its exact text.
inline QString translatedPermissionText(const QString& text)
{
    return QCoreApplication::translate("PermissionTexts", text.toUtf8().constData());
}

} // namespace tarvel
