#include "Patcher.h"

#include "platform/AppLocator.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/RunningApps.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <cerrno>

namespace tarvel {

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
            QString page;
            if (readPage(app, page))
                status = Status::failed(unreadablePageReason);
            else
                status = isPatched(page) ? Status::patched() : Status::unpatched();
        }
        statuses[app.bundleID] = status;
    }
    m_platform.notifications->post(notifications::patcherDidChange, this);
}

Patcher::Status Patcher::patchApp(const QobuzApp& app)
{
    if (needsReinstall(app))
        return Status::failed(reinstallReason);
    QString page;
    if (auto error = readPage(app, page))
        return Status::failed(failureReason(*error));
    const QString cleaned = removeTags(page, legacyLoaderTags);

    if (isPatched(cleaned)) {
        if (cleaned != page) {
            if (auto error = writePage(app, cleaned))
                return Status::failed(failureReason(*error));
        }
        if (auto error = installIcon(app))
            return Status::failed(failureReason(*error));
        return Status::patched();
    }

    const std::optional<QString> patched = insertLoader(cleaned);
    if (!patched)
        return Status::failed(noPlaceReason);
    // Legacy tags out and the loader in, in one write.
    if (auto error = writePage(app, *patched))
        return Status::failed(failureReason(*error));
    if (!m_platform.runningApps->runningApplications(app.bundleID).isEmpty())
        patchedWhileRunning.insert(app.bundleID);
    log(QStringLiteral("Patched ") + displayName(app));
    if (auto error = installIcon(app))
        return Status::failed(failureReason(*error));
    return Status::patched();
}

Patcher::Status Patcher::unpatchApp(const QobuzApp& app)
{
    QString page;
    if (auto error = readPage(app, page))
        return Status::failed(failureReason(*error));
    const QString cleaned = removeTags(page, QStringList{loaderTag} + legacyLoaderTags);
    if (cleaned != page) {
        if (auto error = writePage(app, cleaned))
            return Status::failed(failureReason(*error));
        log(QStringLiteral("Unpatched ") + displayName(app));
    }
    if (auto error = removeIcon(app))
        return Status::failed(failureReason(*error));
    return Status::unpatched();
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
            result.append({app, it->second.reason});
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

QString Patcher::failureReason(const FileError& error)
{
    // A write refused for lack of permission, or any operation not permitted: on macOS
    // both are what a missing App Management permission looks like.
    const bool refusedWrite = error.operation == FileError::Operation::write && error.code == EACCES;
    if (refusedWrite || error.code == EPERM)
        return permissionReason;
    return error.description;
}

std::optional<FileError> Patcher::readPage(const QobuzApp& app, QString& page)
{
    QByteArray bytes;
    if (auto error = readWholeFile(pagePath(app), bytes))
        return error;
    // Strict decoding: a lenient one would replace bad bytes with U+FFFD, and the rewrite
    // would then corrupt the page. A byte order mark is kept as text so that it survives.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return FileError{FileError::Operation::read, 0,
                         QStringLiteral("app.html is not valid UTF-8 text")};
    page = std::move(text);
    return std::nullopt;
}

std::optional<FileError> Patcher::writePage(const QobuzApp& app, const QString& page)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const QByteArray bytes = encoder(page);
    return writeFileAtomically(pagePath(app), bytes);
}

} // namespace tarvel
