#pragma once

#include "patcher/Patcher.h"
#include "platform/Platform.h"

#include <QString>
#include <functional>

namespace tarvel::Uninstaller {

/// Sends one command, without an argument, to every connected Qobuz app.
using SendToAll = std::function<void(const QString& command)>;
/// Ends the application.
using Quit = std::function<void()>;

/// Asks the user, then takes everything Tarvel changed back out: the patch first, and
/// only when every install is unpatched the login item, then, one second after the open
/// Qobuz apps were told to reload, the settings and files; Tarvel goes to the Trash and
/// quits.
void run(Patcher& patcher, const SendToAll& sendToAll, const Platform& platform, Quit quit);

/// The alert for installs whose patch could not be removed.
void showUnpatchFailures(const QList<Patcher::Failure>& failures, const Platform& platform);

/// Deletes the settings and Tarvel's folders and moves the application to the Trash.
/// Failures are logged and do not stop the rest. A copy `whyApplicationStays` keeps is left
/// in place. Returns why the application could not be moved to the Trash, if it could not.
std::optional<FileError> removeEverything(const Platform& platform);

/// Why the installed application stays where it is, or nothing when it goes to the Trash:
/// a copy outside the user's home, or one a package manager installed, is for every user,
/// whoever runs Tarvel; so is one this user cannot move.
std::optional<QString> whyApplicationStays(const Platform& platform);

/// Tells the user that the application is still in place after everything else went.
void showTrashFailure(const QString& failure, const Platform& platform);

/// The folders and files that `removeEverything` deletes, in order.
QStringList removalTargets(const Platform& platform);

} // namespace tarvel::Uninstaller
