#include "Patcher.h"

#include "platform/AppLocator.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/RunningApps.h"
#include "platform/Translations.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cerrno>

namespace tarvel {

namespace {

// A page replaced while it is written is read and patched again, a few times at most.
constexpr int maxWriteAttempts = 3;

// A constant reason in the user's language.
QString translatedReason(const QString& reason)
{
    return reason == permissionReason ? translatedPermissionText(reason)
                                      : translated("Patcher", reason);
}

Patcher::Status failedBecause(const FileError& error)
{
    const QString reason = Patcher::failureReason(error);
    // The permission reason is a constant, translated where it is shown.
    return Patcher::Status::failed(reason,
                                   reason == permissionReason ? QString() : error.displayed());
}

} // namespace

Patcher::Patcher(const Platform& platform) : m_platform(platform)
{
    startWatching();
    refresh();
}

Patcher::~Patcher()
{
    for (Workspace::Token token : m_workspaceObservers)
        m_platform.workspace->removeObserver(token);
}

void Patcher::refresh()
{
    apps = locateInstalls(*m_platform.appLocator);
    for (const QobuzApp& app : std::as_const(apps)) {
        Status status;
        if (autoPatch) {
            status = patchApp(app);
        } else {
            Page page;
            if (readPage(app, page))
                status = Status::failed(unreadablePageReason);
            else
                status = isPatched(page.text) ? Status::patched() : Status::unpatched();
        }
        statuses[app.bundleID] = status;
    }
    m_platform.notifications->post(notifications::patcherDidChange, this);
}

Patcher::Status Patcher::patchApp(const QobuzApp& app)
{
    if (needsReinstall(app))
        return Status::failed(reinstallReason);
    for (int attempt = 1;; ++attempt) {
        Page page;
        if (auto error = readPage(app, page))
            return failedBecause(*error);
        // A write killed halfway leaves its temporary file beside the page; nothing else
        // would ever take it away.
        removeStaleTemporaries(page.file);
        const QString cleaned = removeTags(page.text, legacyLoaderTags);
        const bool alreadyPatched = isPatched(cleaned);
        // Legacy tags out and the loader in, in one write.
        const std::optional<QString> patched = alreadyPatched ? cleaned : insertLoader(cleaned);
        if (!patched)
            return Status::failed(noPlaceReason);
        if (*patched != page.text) {
            if (auto error = writePage(page, *patched)) {
                // Replaced under us, by an update say: patch the new page instead.
                if (error->changedMeanwhile && attempt < maxWriteAttempts)
                    continue;
                return failedBecause(*error);
            }
        }
        if (!alreadyPatched) {
            if (!m_platform.runningApps->runningApplications(app.bundleID).isEmpty())
                patchedWhileRunning.insert(app.bundleID);
            log(QStringLiteral("Patched ") + displayName(app));
        }
        if (auto error = installIcon(app)) {
            const Status failed = failedBecause(*error);
            // Once, not at every refresh while the cause stays.
            const auto previous = statuses.find(app.bundleID);
            if (previous == statuses.end() || previous->second != failed)
                log(error->description);
            return failed;
        }
        return Status::patched();
    }
}

Patcher::Status Patcher::unpatchApp(const QobuzApp& app)
{
    for (int attempt = 1;; ++attempt) {
        Page page;
        if (auto error = readPage(app, page))
            return failedBecause(*error);
        removeStaleTemporaries(page.file);
        const QString cleaned = removeTags(page.text, QStringList{loaderTag} + legacyLoaderTags);
        if (cleaned != page.text) {
            if (auto error = writePage(page, cleaned)) {
                if (error->changedMeanwhile && attempt < maxWriteAttempts)
                    continue;
                return failedBecause(*error);
            }
            log(QStringLiteral("Unpatched ") + displayName(app));
        }
        if (auto error = removeIcon(app))
            return failedBecause(*error);
        return Status::unpatched();
    }
}

QList<Patcher::Failure> Patcher::unpatchAll()
{
    autoPatch = false;
    for (const QobuzApp& app : std::as_const(apps))
        statuses[app.bundleID] = unpatchApp(app);
    m_platform.notifications->post(notifications::patcherDidChange, this);
    return failures();
}

QList<Patcher::Failure> Patcher::failures() const
{
    QList<Failure> result;
    for (const QobuzApp& app : apps) {
        const auto it = statuses.find(app.bundleID);
        if (it != statuses.end() && it->second.isFailed())
            result.append({app, it->second.reason, it->second.shownReason});
    }
    return result;
}

QList<QobuzApp> Patcher::appsNeedingPermission() const
{
    QList<QobuzApp> result;
    for (const Failure& failure : failures()) {
        if (failure.reason == permissionReason)
            result.append(failure.app);
    }
    return result;
}

QString Patcher::Status::displayedReason() const
{
    return shownReason.isEmpty() ? translatedReason(reason) : shownReason;
}

QString Patcher::Failure::displayedReason() const
{
    return shownReason.isEmpty() ? translatedReason(reason) : shownReason;
}

QString Patcher::failureReason(const FileError& error)
{
    // A write refused for lack of permission, or any operation not permitted: on macOS
    // both are what a missing App Management permission looks like.
    const bool refusedWrite = error.operation == FileError::Operation::write && error.code == EACCES;
    if (refusedWrite || error.code == EPERM)
        return permissionReason;
    return error.description;
}

std::optional<FileError> Patcher::readPage(const QobuzApp& app, Page& page)
{
    QString file = pagePath(app);
    const QFileInfo info(file);
    if (info.isSymLink()) {
        // The link is the user's (or a packager's): it stays, and the page is written
        // through it, but only to a file of this install.
        const QString target = info.canonicalFilePath();
        const QString bundle = QFileInfo(app.url).canonicalFilePath();
        if (!target.isEmpty()) {
            if (bundle.isEmpty() || !target.startsWith(bundle + u'/'))
                return fileError(FileError::Operation::read, 0,
                                 QT_TRANSLATE_NOOP("FileError",
                                                   "app.html links to a file "
                                                   "outside %1; Tarvel leaves it alone"),
                                 {QFileInfo(app.url).fileName()});
            file = target;
        }
    }
    QByteArray bytes;
    FileIdentity identity;
    if (auto error = readWholeFile(file, bytes, maxPageSize, &identity))
        return error;
    // Strict decoding: a lenient one would replace bad bytes with U+FFFD, and the rewrite
    // would then corrupt the page. A byte order mark is kept as text so that it survives.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return fileError(FileError::Operation::read, 0,
                         QT_TRANSLATE_NOOP("FileError", "app.html is not valid UTF-8 text"));
    page = {std::move(text), file, identity};
    return std::nullopt;
}

std::optional<FileError> Patcher::writePage(const Page& read, const QString& text)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const QByteArray bytes = encoder(text);
    // A page Tarvel writes is always one it can read back, and unpatch.
    if (bytes.size() > maxPageSize)
        return fileError(
            FileError::Operation::write, EFBIG,
            QT_TRANSLATE_NOOP("FileError", "app.html would be larger than %1 MiB with the loader"),
            {QString::number(maxPageSize >> 20)});
    return writeFileAtomically(read.file, bytes, read.identity);
}

} // namespace tarvel
