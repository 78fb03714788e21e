/*
 * Fetches one web address into memory and hands the body or an error text to a callback, at most
 * once. Network signals note the time of last activity and watch the size, while a timer that
 * re-arms itself measures silence rather than total duration. Timeouts and oversize go through
 * fail(), which aborts the reply so that finished() reports them; finished() ends in complete(),
 * which uses up the callback. Cancelling or destroying the object drops the callback uncalled.
 */
#include "Download.h"

#include "Feed.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace tarvel::update {

Download::Download(QNetworkAccessManager& network, Clock& clock, const QUrl& url, Duration timeout,
                   qint64 maxBytes, std::function<void(const Result&)> done)
    : m_clock(clock), m_timeout(timeout), m_maxBytes(maxBytes), m_done(std::move(done))
{
    if (!isWebUrl(url)) {
        // Reported from the event loop, like every other outcome.
        QPointer<Download> self(this);
        m_clock.runSoon([self] {
            if (self)
                self->complete({{}, QStringLiteral("the address is not http or https")});
        });
        return;
    }
    QNetworkRequest request(url);
    // The default policy already refuses https → http; keep the chain short as well.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    m_reply = network.get(request);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        activity();
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_maxBytes)
            fail(QStringLiteral("the download is larger than %1 bytes").arg(m_maxBytes));
    });
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        activity();
        if (received > m_maxBytes)
            fail(QStringLiteral("the download is larger than %1 bytes").arg(m_maxBytes));
    });
    connect(m_reply, &QNetworkReply::finished, this, &Download::finished);
    activity();
    QPointer<Download> self(this);
    m_clock.runAfter(m_timeout, [self] {
        if (self)
            self->checkTimeout();
    });
}

Download::~Download()
{
    cancel();
}

void Download::cancel()
{
    // Callback and connections go before abort(), which emits finished(): otherwise cancelling,
    // even from the destructor, would report a result.
    m_done = nullptr;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
}

void Download::activity()
{
    m_lastActivity = m_clock.now();
}

void Download::checkTimeout()
{
    if (!m_reply)
        return;
    const Duration quiet = std::chrono::duration_cast<Duration>(m_clock.now() - m_lastActivity);
    if (quiet >= m_timeout) {
        fail(QStringLiteral("the server did not answer within %1 seconds")
                 .arg(std::chrono::duration_cast<std::chrono::seconds>(m_timeout).count()));
        return;
    }
    QPointer<Download> self(this);
    // Waits only for the rest of the allowance: with a 30 s timeout and data last seen at 20 s,
    // the check at 30 s finds 10 s of quiet and looks again at 50 s.
    m_clock.runAfter(m_timeout - quiet, [self] {
        if (self)
            self->checkTimeout();
    });
}

void Download::fail(const QString& error)
{
    // The first failure wins; a later one must not overwrite its text or abort again.
    if (!m_reply || !m_failure.isEmpty())
        return;
    m_failure = error;
    m_reply->abort(); // finishes the reply, which reports m_failure
}

void Download::finished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    m_reply = nullptr;
    reply->deleteLater();
    if (!m_failure.isEmpty()) {
        complete({{}, m_failure});
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        complete({{}, reply->errorString()});
        return;
    }
    // A missing status code reads as 0 and so counts as a failure.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) {
        complete({{}, QStringLiteral("the server answered %1").arg(status)});
        return;
    }
    QByteArray body = reply->readAll();
    if (body.size() > m_maxBytes) {
        complete({{}, QStringLiteral("the download is larger than %1 bytes").arg(m_maxBytes)});
        return;
    }
    complete({std::move(body), {}});
}

void Download::complete(const Result& result)
{
    // Emptied before the call, so a callback that re-enters cannot run twice; no member is touched
    // afterwards, should it delete the download.
    auto done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(result);
}

} // namespace tarvel::update
