#pragma once

#include "Feed.h"
#include "Signature.h"
#include "UserDriverDelegate.h"
#include "UserInterface.h"
#include "platform/Clock.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <memory>
#include <optional>

namespace tarvel {
class Settings;
}

namespace tarvel::update {

class Download;

/// Everything the updater needs to know, fixed for its life.
struct Configuration {
    QUrl feedUrl;
    QString publicKey; ///< base64 of the 32-byte Ed25519 key that signs every download
    QString appName = QStringLiteral("Tarvel");
    QString currentVersion;
    QString downloadFolder; ///< where verified downloads are put before they are handed on
    Clock* clock = nullptr;
    Settings* settings = nullptr; ///< keeps the skipped version

    /// The first scheduled check comes this long after start, so start-up is never slowed.
    Duration firstCheckDelay = std::chrono::hours(1);
    Duration checkInterval = std::chrono::hours(24);
    /// How long the server may stay silent before a download is given up.
    Duration networkTimeout = std::chrono::seconds(30);
    qint64 maxFeedBytes = 1 << 20;
    qint64 maxUpdateBytes = qint64(512) << 20;
};

/// The settings key of the version the user chose to skip.
inline QString skippedVersionKey()
{
    return QStringLiteral("skippedVersion");
}

/// The updater with its standard user interface: checks the signed feed on a schedule and on
/// request, offers a newer version in a dialog, and installs it only after its Ed25519
/// signature has been verified.
class StandardUpdaterController final : public QObject {
    Q_OBJECT
public:
    /// `interface` and `delegate` (which may be null) must outlive the controller.
    StandardUpdaterController(Configuration configuration, UserInterface& interface,
                              UserDriverDelegate* delegate);
    ~StandardUpdaterController() override;

    /// Starts the schedule of checks; the first one comes `firstCheckDelay` from now.
    void startUpdater();

    /// Whether a user-initiated check can start now: not while a check, a dialog or an
    /// installation is under way. An update that waits unseen can be opened by a check.
    bool canCheckForUpdates() const;

    /// A check the user asked for: every outcome is shown, "up to date" and failures too.
    /// An update found earlier and not yet shown is shown at once.
    void checkForUpdates();

    /// A scheduled check: failures go only to the log, "up to date" is silent, skipped
    /// versions are not offered, and the delegate decides whether an update is shown now.
    void checkForUpdatesInBackground();

    const Configuration& configuration() const { return m_configuration; }

    /// What went wrong, in English for the log and in the user's language for the message.
    struct Reason
    {
        QString logged;
        QString shown;
    };

private:
    enum class Phase { idle, checking, showing, waiting, installing };

    void startCheck(bool userInitiated);
    void feedArrived(const QByteArray& body, const QString& error);
    void present(const FeedItem& item, bool userInitiated);
    void show(const FeedItem& item);
    void answered(quint64 session, Choice choice);
    void install(const FeedItem& item);
    void updateArrived(const FeedItem& item, const QByteArray& body, const QString& error);
    void checkFailed(const Reason& why);
    void installFailed(const FeedItem& item, const Reason& why);
    void finishSession();
    void startDownload(const QUrl& url, qint64 maxBytes,
                       std::function<void(const QByteArray&, const QString&)> done);

    Configuration m_configuration;
    UserInterface& m_interface;
    UserDriverDelegate* m_delegate;
    std::optional<PublicKey> m_key;
    QNetworkAccessManager m_network;
    std::unique_ptr<RepeatingTimer> m_schedule;
    bool m_started = false;

    Phase m_phase = Phase::idle;
    bool m_userInitiated = false;
    quint64 m_session = 0; ///< tells a late answer from an old dialog apart
    std::optional<FeedItem> m_item;
    QPointer<Download> m_download;
};

} // namespace tarvel::update
