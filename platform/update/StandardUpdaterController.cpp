/*
 * Takes an update from the feed to an opened file: it fetches the feed, picks an item, offers it,
 * downloads the chosen one, checks its signature, saves it and hands it to the desktop. One
 * session runs at a time, and the phase decides which calls are accepted: a check starts only when
 * idle, and an answer counts only while an offer is showing. A session number, raised at the start
 * and end of each session, makes late answers harmless. Downloads and dialogs come back through
 * callbacks that first test whether the controller still exists. Failures and endings all pass
 * through `finishSession()`, which frees the controller for the next check.
 */
#include "StandardUpdaterController.h"

#include "Download.h"
#include "platform/FileIO.h"
#include "platform/Log.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace tarvel::update {

namespace {

// Translated on every call and not kept in a constant, so it follows the translator installed at
// that moment.
QString errorTitle()
{
    return QCoreApplication::translate("StandardUpdaterController", "Update Error!");
}

// `text` is marked for translation; `detail`, from the system or the network, fills its %1
// or follows it, as `shownDetail` does in the text shown where there is one.
StandardUpdaterController::Reason because(const char* text, const QString& detail = {},
                                          const std::optional<QString>& shownDetail = {})
{
    // Fills the English and the translated line separately, as each may or may not hold the
    // placeholder. "the download is larger than %1 bytes" with 1000 gives "the download is larger
    // than 1000 bytes", while "the download failed: " simply gets the detail added at its end.
    auto fill = [](QString line, const QString& with) {
        return line.contains(QLatin1String("%1")) ? line.arg(with) : line + with;
    };
    // The first text is for the log and stays in English; the second is for the user.
    return {fill(QString::fromUtf8(text), detail),
            fill(QCoreApplication::translate("StandardUpdaterController", text),
                 shownDetail.value_or(detail))};
}

// The name a verified download is saved under: the last part of its address when that is a
// plain file name, so the system picks the right handler, and never anything with a path in it.
QString downloadFileName(const FeedItem& item, const QString& appName)
{
    // "/files/Tarvel-1.2.0.tar.gz" yields "Tarvel-1.2.0.tar.gz", which matches. A name that starts
    // with a dot or a hyphen does not, nor does the empty name of an address ending in a slash;
    // those get the name built below.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._+-]{0,127}$"));
    const QString name = QFileInfo(item.enclosureUrl.path()).fileName();
    if (plain.match(name).hasMatch())
        return name;
    return appName + u'-' + item.version + QStringLiteral(".update");
}

} // namespace

// The key is read from the member, since the parameter has been moved from by then;
// `m_configuration` must therefore be declared before `m_key`. The delegate may be null, and each
// use below checks for that.
StandardUpdaterController::StandardUpdaterController(Configuration configuration,
                                                     UserInterface& interface,
                                                     UserDriverDelegate* delegate)
    : m_configuration(std::move(configuration)), m_interface(interface), m_delegate(delegate),
      m_key(PublicKey::fromBase64(m_configuration.publicKey))
{
    m_network.setTransferTimeout(0); // the clock keeps time, see Download
}

StandardUpdaterController::~StandardUpdaterController()
{
    // The download is also a child of this object, but QObject deletes children only after the
    // members are gone. It has to go earlier, while the network manager and the clock it uses
    // still exist.
    if (m_download)
        delete m_download.data();
}

// Only the first call has an effect. An unreadable key does not stop the schedule: each check then
// fails in `startCheck()` and is logged.
void StandardUpdaterController::startUpdater()
{
    if (m_started)
        return;
    m_started = true;
    if (!m_key)
        log(QStringLiteral("The update signing key is not a base64 Ed25519 public key; "
                           "no update can be checked"));
    // The clock may run these callbacks after the controller has been destroyed, so they hold a
    // guarded pointer in place of `this`.
    QPointer<StandardUpdaterController> self(this);
    m_configuration.clock->runAfter(m_configuration.firstCheckDelay, [self] {
        if (!self)
            return;
        self->checkForUpdatesInBackground();
        // Repeating starts only once the first check has begun, so the intervals count from there.
        // With a delay of one minute and an interval of a day, checks come at one minute, then at
        // one day and one minute.
        self->m_schedule = self->m_configuration.clock->scheduleRepeating(
            self->m_configuration.checkInterval, [self] {
                if (self)
                    self->checkForUpdatesInBackground();
            });
    });
}

// Waiting counts as free because a request then needs no network: `checkForUpdates()` shows the
// item already found.
bool StandardUpdaterController::canCheckForUpdates() const
{
    return m_phase == Phase::idle || m_phase == Phase::waiting;
}

void StandardUpdaterController::checkForUpdates()
{
    // The item is copied because an answer that comes while `showUpdate()` is still running can
    // end the session and clear `m_item`. The delegate hears of this update a second time:
    // `present()` told it earlier that the item was not being shown.
    if (m_phase == Phase::waiting && m_item) {
        // The update a scheduled check found and kept back; the user now asks for it.
        const FeedItem item = *m_item;
        m_userInitiated = true;
        if (m_delegate)
            m_delegate->willHandleShowingUpdate(true, item, {true});
        show(item);
        return;
    }
    if (m_phase == Phase::idle)
        startCheck(true);
}

void StandardUpdaterController::checkForUpdatesInBackground()
{
    // While a found update waits, the schedule does nothing, so the item kept back is not replaced
    // before the user asks for it.
    if (m_phase == Phase::idle)
        startCheck(false);
}

void StandardUpdaterController::startCheck(bool userInitiated)
{
    // The state is set before the checks below because `checkFailed()` reads `m_userInitiated` to
    // decide whether the user sees the reason.
    ++m_session;
    m_phase = Phase::checking;
    m_userInitiated = userInitiated;
    m_item.reset();
    // Without a key no download could be verified later, so the check ends before any request is
    // made.
    if (!m_key) {
        checkFailed(because(
            //: A whole sentence after a colon
            QT_TRANSLATE_NOOP("StandardUpdaterController",
                              "the update signing key is not a base64 Ed25519 public key")));
        return;
    }
    if (!isWebUrl(m_configuration.feedUrl)) {
        checkFailed(
            //: A whole sentence after a colon
            because(QT_TRANSLATE_NOOP("StandardUpdaterController",
                                      "the update feed address is not an http or https address")));
        return;
    }
    // Capturing `this` is sound here because `startDownload()` calls the function only after
    // testing that the controller is alive.
    startDownload(m_configuration.feedUrl, m_configuration.maxFeedBytes,
                  [this](const QByteArray& body, const QString& error) { feedArrived(body, error); });
}

void StandardUpdaterController::startDownload(const QUrl& url, qint64 maxBytes,
                                              std::function<void(const QByteArray&, const QString&)> done)
{
    QPointer<StandardUpdaterController> self(this);
    auto* download = new Download(m_network, *m_configuration.clock, url,
                                  m_configuration.networkTimeout, maxBytes,
                                  [self, done = std::move(done)](const Download::Result& result) {
                                      if (!self)
                                          return;
                                      // This runs inside the download's own callback, so the
                                      // object can only be deleted later. The pointer is cleared
                                      // before `done` runs, because `done` may lead straight to
                                      // another download, for instance when an offer is answered
                                      // at once, and clearing it afterwards would lose track of
                                      // the new one.
                                      if (self->m_download)
                                          self->m_download->deleteLater();
                                      self->m_download = nullptr;
                                      done(result.body, result.error);
                                  });
    download->setParent(this);
    m_download = download;
}

// Ends the session itself unless it reaches `present()`. Items the parser left out are only logged
// and do not fail the check.
void StandardUpdaterController::feedArrived(const QByteArray& body, const QString& error)
{
    if (!error.isEmpty()) {
        checkFailed(because(
            //: A whole sentence after a colon
            QT_TRANSLATE_NOOP("StandardUpdaterController", "the update feed could not be read: "),
            error));
        return;
    }
    QString parseError;
    const std::optional<Feed> feed = parseFeed(body, m_configuration.feedUrl, &parseError);
    if (!feed) {
        checkFailed(because(
            //: A whole sentence after a colon
            QT_TRANSLATE_NOOP("StandardUpdaterController", "the update feed is not a valid feed: "),
            parseError));
        return;
    }
    for (const QString& dropped : feed->droppedItems)
        log(QStringLiteral("Update feed item left out: ") + dropped);

    // A version the user skipped is not offered again by the schedule; asking is another matter.
    const std::optional<QString> skipped =
        m_userInitiated ? std::nullopt : m_configuration.settings->stringValue(skippedVersionKey());
    // With 1.1.0 installed, 1.2.0 skipped and 1.2.0 newest in the feed, a scheduled check finds
    // nothing while a check the user asked for offers it. Once 1.3.0 appears, both offer that.
    const std::optional<FeedItem> item = bestItem(feed->items, m_configuration.currentVersion, skipped);
    if (!item) {
        // A scheduled check that finds nothing ends without a word.
        if (m_userInitiated)
            m_interface.showMessage(
                UserInterface::MessageKind::information,
                QCoreApplication::translate("StandardUpdaterController", "You’re up to date!"),
                QCoreApplication::translate("StandardUpdaterController",
                                            "%1 %2 is the newest version available.")
                    .arg(m_configuration.appName, m_configuration.currentVersion));
        finishSession();
        return;
    }
    present(*item, m_userInitiated);
}

void StandardUpdaterController::present(const FeedItem& item, bool userInitiated)
{
    // Must be set before the offer is shown, as `answered()` ignores any answer while there is no
    // item.
    m_item = item;
    bool showNow = true;
    // The delegate is asked only about scheduled finds, and only if it supports gentle reminders.
    // In every other case the update is shown at once.
    if (!userInitiated && m_delegate && m_delegate->supportsGentleScheduledUpdateReminders())
        showNow = m_delegate->shouldHandleShowingScheduledUpdate(item, m_interface.applicationInFocus());
    if (m_delegate)
        m_delegate->willHandleShowingUpdate(showNow, item, {userInitiated});
    if (showNow) {
        show(item);
    } else {
        // The session stays open here: the item is kept and the delegate is not told of an end
        // until the user has asked for the update and the session finishes.
        m_phase = Phase::waiting;
        log(QStringLiteral("Update to %1 %2 found; it waits until asked for")
                .arg(m_configuration.appName, item.version));
    }
}

void StandardUpdaterController::show(const FeedItem& item)
{
    // Set before the dialog is opened, so that an answer given during the call to `showUpdate()`
    // is already accepted.
    m_phase = Phase::showing;
    const quint64 session = m_session;
    QPointer<StandardUpdaterController> self(this);
    m_interface.showUpdate(
        Offer{m_configuration.appName, item.version, m_configuration.currentVersion, item.notes,
              item.notesLink},
        [self, session](Choice choice) {
            if (self)
                self->answered(session, choice);
        });
}

void StandardUpdaterController::answered(quint64 session, Choice choice)
{
    // Lets one answer through per offer. After install the phase is no longer showing, and after
    // skip or later the number has moved on: an offer made in session 1 is followed by 2 when it
    // finishes, so a second answer carrying 1 is dropped.
    if (session != m_session || m_phase != Phase::showing || !m_item)
        return;
    // A copy, because `finishSession()` clears `m_item` while the branches below may still be
    // using the item.
    const FeedItem item = *m_item;
    switch (choice) {
    case Choice::install:
        install(item);
        return;
    case Choice::skip:
        // Read back by `feedArrived()` for scheduled checks only.
        m_configuration.settings->setString(skippedVersionKey(), item.version);
        log(QStringLiteral("Update to %1 %2 skipped").arg(m_configuration.appName, item.version));
        finishSession();
        return;
    // Nothing is stored, so the next scheduled check may offer the same version again.
    case Choice::remindLater:
        finishSession();
        return;
    }
}

void StandardUpdaterController::install(const FeedItem& item)
{
    m_phase = Phase::installing;
    // Refuses a declared size over the limit before anything is fetched, which also keeps the cap
    // below within the limit. A declared 1234567 becomes the cap itself; an undeclared length, 0,
    // falls back to `maxUpdateBytes`.
    if (item.length > m_configuration.maxUpdateBytes) {
        //: A whole sentence after a colon
        installFailed(item, because(QT_TRANSLATE_NOOP("StandardUpdaterController",
                                                      "the download is larger than %1 bytes"),
                                    QString::number(m_configuration.maxUpdateBytes)));
        return;
    }
    // A download longer than the feed declares is cut off early; the signature decides the rest.
    const qint64 cap = item.length > 0 ? item.length : m_configuration.maxUpdateBytes;
    // The item is captured by value because the reference belongs to `answered()`, which has
    // returned long before the download ends.
    startDownload(item.enclosureUrl, cap, [this, item](const QByteArray& body, const QString& error) {
        updateArrived(item, body, error);
    });
}

void StandardUpdaterController::updateArrived(const FeedItem& item, const QByteArray& body,
                                              const QString& error)
{
    if (!error.isEmpty()) {
        installFailed(
            //: A whole sentence after a colon
            item, because(QT_TRANSLATE_NOOP("StandardUpdaterController", "the download failed: "),
                          error));
        return;
    }
    // Nothing happens to the bytes before this check: not even a file on disk.
    if (!m_key || !m_key->verify(body, item.signature)) {
        // User name and password are stripped from the address so that they do not end up in the
        // log.
        log(QStringLiteral("Update refused: the download of %1 %2 from %3 is not signed with the "
                           "update signing key")
                .arg(m_configuration.appName, item.version,
                     item.enclosureUrl.toDisplayString(QUrl::RemoveUserInfo)));
        // `%1` stands twice in this text, and a single `arg()` call with both values fills both
        // places.
        m_interface.showMessage(
            UserInterface::MessageKind::failure, errorTitle(),
            QCoreApplication::translate("StandardUpdaterController",
                                        "%1 %2 was not installed: the download’s signature does "
                                        "not match %1’s update signing key, so it was discarded.")
                .arg(m_configuration.appName, item.version));
        finishSession();
        return;
    }
    const QString folder = m_configuration.downloadFolder;
    if (!QDir().mkpath(folder)) {
        //: A whole sentence after a colon
        installFailed(item, because(QT_TRANSLATE_NOOP("StandardUpdaterController",
                                                      "the folder %1 could not be created"),
                                    folder));
        return;
    }
    // Narrows the folder to its owner before the file goes in, and does so for a folder that
    // already existed too.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = folder + u'/' + downloadFileName(item, m_configuration.appName);
    // A returned value means failure. The log gets its description and the user its displayed
    // form. The file must be complete before the next step, which opens it by path.
    if (const std::optional<FileError> failure = writeFileAtomically(path, body)) {
        //: A whole sentence after a colon
        installFailed(item, because(QT_TRANSLATE_NOOP("StandardUpdaterController",
                                                      "saving the download failed: "),
                                    failure->description, failure->displayed()));
        return;
    }
    // The session ends once the desktop has taken the file; what its handler does with it is not
    // followed. If opening fails, the saved file stays in the folder.
    if (!m_interface.openVerifiedUpdate(path)) {
        //: A whole sentence after a colon
        installFailed(item, because(QT_TRANSLATE_NOOP("StandardUpdaterController",
                                                      "the system could not open %1"),
                                    path));
        return;
    }
    log(QStringLiteral("Update to %1 %2 verified and opened: %3")
            .arg(m_configuration.appName, item.version, path));
    finishSession();
}

void StandardUpdaterController::checkFailed(const Reason& why)
{
    log(QStringLiteral("Update check failed: ") + why.logged);
    // A failed scheduled check shows up only in the log. The test has to come before
    // `finishSession()`, which resets the flag.
    if (m_userInitiated)
        m_interface.showMessage(UserInterface::MessageKind::failure, errorTitle(),
                                QCoreApplication::translate("StandardUpdaterController",
                                                            "%1 couldn’t check for updates: %2.")
                                    .arg(m_configuration.appName, why.shown));
    finishSession();
}

void StandardUpdaterController::installFailed(const FeedItem& item, const Reason& why)
{
    // All values go into one `arg()` call, so a percent sequence inside an error text, such as the
    // `%20` of an address, is not taken for another placeholder. Unlike a failed check, this is
    // shown every time, because an install follows only from the user's own answer.
    log(QStringLiteral("Update to %1 %2 failed: %3")
            .arg(m_configuration.appName, item.version, why.logged));
    m_interface.showMessage(
        UserInterface::MessageKind::failure, errorTitle(),
        QCoreApplication::translate("StandardUpdaterController", "%1 %2 was not installed: %3.")
            .arg(m_configuration.appName, item.version, why.shown));
    finishSession();
}

void StandardUpdaterController::finishSession()
{
    m_phase = Phase::idle;
    m_item.reset();
    m_userInitiated = false;
    ++m_session;
    // Told last, when the phase is idle again and the item is gone, so a delegate that asks for a
    // new check from here is not turned away.
    if (m_delegate)
        m_delegate->willFinishUpdateSession();
}

} // namespace tarvel::update
