#pragma once

#include "platform/Clock.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace tarvel::update {

/// One GET of an http(s) address into memory, given up when the server stays silent for
/// `timeout` (measured on the clock, so tests need not wait) or sends more than `maxBytes`.
/// `done` is called exactly once, unless the download is destroyed or cancelled first.
class Download final : public QObject {
    Q_OBJECT
public:
    struct Result {
        QByteArray body;
        QString error; ///< empty on success
    };

    Download(QNetworkAccessManager& network, Clock& clock, const QUrl& url, Duration timeout,
             qint64 maxBytes, std::function<void(const Result&)> done);
    ~Download() override;

    /// Stops without calling `done`.
    void cancel();

private:
    void activity();
    void checkTimeout();
    void fail(const QString& error);
    void finished();
    void complete(const Result& result);

    Clock& m_clock;
    Duration m_timeout;
    qint64 m_maxBytes;
    std::function<void(const Result&)> m_done;
    QPointer<QNetworkReply> m_reply;
    TimePoint m_lastActivity;
    QString m_failure;
};

} // namespace tarvel::update
