#pragma once

#include "platform/Artwork.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QThreadPool>
#include <chrono>
#include <map>

class QNetworkReply;

namespace tarvel {

/// Cover downloads over HTTP(S). Only `http` and `https` addresses are fetched; an answer
/// larger than the size cap, announced or sent, is abandoned, and so is a transfer that stalls
/// for longer than the timeout. Whatever body the server sends, an error page included, is
/// tried as an image, decoded off the main thread.
class CoverDownloader final : public QObject, public ImageDownloader
{
    Q_OBJECT
public:
    static constexpr qint64 defaultSizeCap = 20 * 1024 * 1024;
    static constexpr std::chrono::milliseconds defaultTimeout{30000};

    enum class Outcome { decoded, undecodable, failed, tooLarge, refused, cancelled };
    Q_ENUM(Outcome)

    explicit CoverDownloader(QObject* parent = nullptr);
    ~CoverDownloader() override;

    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    void setSizeCap(qint64 bytes) { m_sizeCap = bytes; }

    std::unique_ptr<ImageDownload> download(const QUrl& address, Completion completion) override;

Q_SIGNALS:
    /// Every download ends exactly once, with how it went (after its completion has run).
    void downloadEnded(const QUrl& address, tarvel::CoverDownloader::Outcome outcome);

private:
    class Task;
    struct Request
    {
        QUrl address;
        Completion completion;
        QNetworkReply* reply = nullptr;
        QByteArray data;
    };
    using Id = quint64;

    void receive(Id id);
    void finish(Id id);
    void decoded(Id id, const QImage& image);
    void end(Id id, Outcome outcome);

    QNetworkAccessManager m_network;
    QThreadPool m_decoders;
    std::map<Id, Request> m_requests;
    Id m_nextId = 1;
    std::chrono::milliseconds m_timeout = defaultTimeout;
    qint64 m_sizeCap = defaultSizeCap;
};

} // namespace tarvel
