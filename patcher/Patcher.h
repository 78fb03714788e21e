#pragma once

#include "patcher/PatchFormat.h"
#include "platform/Clock.h"
#include "platform/FileIO.h"
#include "platform/PermissionTexts.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"

#include <QObject>
#include <QSet>
#include <map>
#include <memory>
#include <vector>

namespace tarvel {

/// The one object that changes the Qobuz installs: it patches and unpatches their pages,
/// keeps a status per install and keeps the patch in place over time.
class Patcher : public QObject {
    Q_OBJECT
public:
    struct Status {
        enum class Kind { patched, unpatched, failed };
        Kind kind = Kind::unpatched;
        QString reason; ///< only for `failed`; English, as compared and logged
        /// The reason in the user's language where it came from a file's failure; empty for
        /// the constant reasons, which are translated as they are shown.
        QString shownReason = {};

        static Status patched() { return {Kind::patched, {}, {}}; }
        static Status unpatched() { return {Kind::unpatched, {}, {}}; }
        static Status failed(QString reason, QString shown = {})
        {
            return {Kind::failed, std::move(reason), std::move(shown)};
        }
        bool isFailed() const { return kind == Kind::failed; }
        QString displayedReason() const;
        // The shown reason follows from the English one.
        bool operator==(const Status& other) const
        {
            return kind == other.kind && reason == other.reason;
        }
    };

    struct Failure {
        QobuzApp app;
        QString reason;
        QString shownReason = {}; ///< as in `Status`
        QString displayedReason() const;
        bool operator==(const Failure& other) const
        {
            return app == other.app && reason == other.reason;
        }
    };

    /// Starts watching Qobuz and refreshes once.
    explicit Patcher(const Platform& platform);
    ~Patcher() override;

    void refresh();
    Status patchApp(const QobuzApp& app);
    Status unpatchApp(const QobuzApp& app);
    QList<Failure> unpatchAll();
    QList<Failure> failures() const;
    QList<QobuzApp> appsNeedingPermission() const;

    /// A page as read: its text, the file that holds it and which version of that file.
    struct Page
    {
        QString text;
        QString file; ///< the page, or the target inside the bundle that it links to
        FileIdentity identity;
    };

    static QString failureReason(const FileError& error);
    /// The page decoded as strict UTF-8. A page over `maxPageSize`, one that is not a regular
    /// file, or a link that leads out of the bundle is refused unread.
    static std::optional<FileError> readPage(const QobuzApp& app, Page& page);
    /// Replaces the page that `read` came from with `text`, unless it has been replaced
    /// since (the error then has `changedMeanwhile` set).
    static std::optional<FileError> writePage(const Page& read, const QString& text);

    /// Handles the launch or quit of any application; only Qobuz's count.
    void appLaunchedOrQuit(const AppEvent& event);
    /// Quits the running app and opens it again, forcing the quit after ten seconds.
    void restart(const QobuzApp& app);
    void finishRestart(const QobuzApp& app);
    /// Launches the install, with the desktop's activation token for the click that asked.
    void openInstall(const QobuzApp& app, const QString& activationToken = {});

    /// The marker of the icon that Tarvel set on the install, if any.
    std::optional<QString> readIconMarker(const QobuzApp& app) const;
    /// Records `digest` as the icon set on the install; none removes the record.
    std::optional<FileError> writeIconMarker(const std::optional<QString>& digest,
                                             const QobuzApp& app) const;

    // Read by the menu, the onboarding and the uninstall; `autoPatch` is also set by them.
    QList<QobuzApp> apps;
    std::map<QString, Status> statuses;
    bool autoPatch = true;
    std::unique_ptr<RepeatingTimer> timer;
    QSet<QString> pendingRelaunch;
    QSet<QString> patchedWhileRunning;

private:
    void startWatching();
    std::optional<FileError> installIcon(const QobuzApp& app);
    std::optional<FileError> removeIcon(const QobuzApp& app);
    std::optional<QString> iconResource();
    QString iconMarkerName() const;

    bool hasSettled(const QobuzApp& app);

    const Platform& m_platform;
    std::vector<Workspace::Token> m_workspaceObservers;
    std::optional<std::optional<QString>> m_iconResource; ///< looked up once
    struct IconDigest
    {
        FileIdentity identity;
        QString digest;
    };
    std::optional<IconDigest> m_iconDigest; ///< of the icon file as last read
    bool m_settleRetryQueued = false;
};

/// How long a bundle's Contents folder must have stayed unchanged before Tarvel writes its
/// icon into the bundle: an installer that lays a bundle out and removes it again must not
/// find files of Tarvel's in its way.
inline constexpr std::chrono::seconds iconSettleTime{2};

/// Pages are kilobytes; anything this large is not one, and reading it whole would cost
/// its size several times over every minute.
inline constexpr qint64 maxPageSize = qint64(16) << 20;

/// The reason of every failure refused for lack of permission (the platform names it).
inline const QString permissionReason = permissionTexts().reason;

} // namespace tarvel
