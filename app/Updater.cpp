/*
 * Starts the update controller from the bundle's information entries and serves as its delegate.
 * Without a feed or a key the controller stays null, which is how the other methods know that
 * updates are off. The delegate calls maintain updateAvailable: raised when an update the user did
 * not ask for is about to be shown, lowered when the session finishes.
 */
#include "Updater.h"

#include "platform/Log.h"
#include "platform/MainBundle.h"
#include "platform/update/QtUserInterface.h"

#include <QStandardPaths>

namespace tarvel {

const QString Updater::feedUrlKey = QStringLiteral("TarvelFeedURL");
const QString Updater::publicKeyKey = QStringLiteral("TarvelEdPublicKey");

namespace {
// Turns an empty entry into an absent one, so that the constructor has a single case to test.
std::optional<QString> nonEmptyInfoString(const MainBundle& bundle, const QString& key)
{
    std::optional<QString> value = bundle.infoString(key);
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}
} // namespace

Updater::Updater(const Platform& platform, update::UserInterface* interface)
{
    const MainBundle& bundle = *platform.bundle;
    const std::optional<QString> feed = nonEmptyInfoString(bundle, feedUrlKey);
    const std::optional<QString> key = feed ? nonEmptyInfoString(bundle, publicKeyKey) : std::nullopt;
    if (!feed || !key) {
        log(QStringLiteral("Updates off: ") + feedUrlKey + QStringLiteral(" or ") + publicKeyKey +
            QStringLiteral(" is empty"));
        return;
    }
    if (!interface) {
        // Owned here because the controller receives the interface by reference and needs it for
        // as long as it lives.
        m_ownInterface = std::make_unique<update::QtUserInterface>();
        interface = m_ownInterface.get();
    }
    update::Configuration configuration;
    configuration.feedUrl = QUrl(*feed);
    configuration.publicKey = *key;
    configuration.currentVersion =
        bundle.infoString(QStringLiteral("CFBundleShortVersionString")).value_or(QString());
    configuration.downloadFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u'/' +
        bundle.bundleIdentifier().value_or(QStringLiteral("tarvel")) + QStringLiteral("/Updates");
    configuration.clock = platform.clock;
    configuration.settings = platform.settings;
    controller = std::make_unique<update::StandardUpdaterController>(std::move(configuration),
                                                                     *interface, this);
    controller->startUpdater();
}

Updater::~Updater()
{
    // Members are destroyed in reverse order of declaration, which would end m_ownInterface before
    // the controller that refers to it; hence the explicit reset.
    controller.reset();
}

bool Updater::canCheck() const
{
    return controller && controller->canCheckForUpdates();
}

void Updater::check()
{
    if (controller)
        controller->checkForUpdates();
}

bool Updater::supportsGentleScheduledUpdateReminders() const
{
    return true;
}

bool Updater::shouldHandleShowingScheduledUpdate(const update::FeedItem&, bool immediateFocus)
{
    return immediateFocus;
}

void Updater::willHandleShowingUpdate(bool, const update::FeedItem&, const update::UserUpdateState& state)
{
    // The first argument is ignored, so the flag rises whichever side shows the update. A check
    // the user started leaves it unchanged.
    if (!state.userInitiated)
        updateAvailable = true;
}

void Updater::willFinishUpdateSession()
{
    updateAvailable = false;
}

} // namespace tarvel
