#pragma once

#include "patcher/PatchFormat.h"
#include "platform/Platform.h"

#include <QObject>
#include <QStringList>
#include <functional>

namespace tarvel {

struct Alert;
class Patcher;

/// The alerts shown once after launch: the welcome on the first launch, the request for
/// the permission to change Qobuz while the patcher lacks it, and the patch result.
class Onboarding : public QObject
{
    Q_OBJECT
public:
    /// Restarts one Qobuz install so that a page patched while it ran takes effect.
    using Restart = std::function<void(const QobuzApp&)>;

    Onboarding(Patcher& patcher, const Platform& platform, Restart restart);

    /// Runs the flow; once per launch, from the main queue after start-up.
    void start();
    void showPermissionAlert(bool welcome);
    /// `unopened`: the folders that were to be opened for the user and could not be.
    void showTurnOnAlert(bool retry, const QStringList& unopened = {});
    void showResultAlert(bool welcome);

    /// "A", "A and B", "A, B and C".
    static QString joinNames(const QStringList& names);

    static const QString didShowWelcomeKey;
    static const QString welcomeText;
    static const QString permissionText;
    /// Where Qobuz can be downloaded, named when no install is found.
    static const QString qobuzWebSite;

    Patcher& patcher;

private:
    int run(const Alert& alert);

    const Platform& m_platform;
    Restart m_restart;
};

} // namespace tarvel
