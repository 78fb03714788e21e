#include "CoverDownloader.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace tarvel {

class CoverDownloader::Task final : public ImageDownload
{
public:
    Task(CoverDownloader* owner, Id id) : m_owner(owner), m_id(id) {}
    ~Task() override { cancel(); }
    void cancel() override
    {
        if (m_owner)
            m_owner->end(m_id, Outcome::cancelled);
    }

private:
    QPointer<CoverDownloader> m_owner;
    Id m_id;
};

namespace {

// Once the server has answered with a status, its body is tried whatever the status says.
// Network and proxy failures (timeouts and aborts among them) leave nothing whole to try.
bool hasBodyToTry(const QNetworkReply& reply)
{
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const int error = int(reply.error());
    return error == QNetworkReply::NoError || error >= QNetworkReply::ContentAccessDenied;
}

} // namespace

CoverDownloader::CoverDownloader(QObject* parent) : QObject(parent)
{
    m_decoders.setMaxThreadCount(1);
}

CoverDownloader::~CoverDownloader()
{
    // Decoders post their results to this object; none may run once it is gone.
    m_decoders.clear();
    m_decoders.waitForDone();
    for (auto& [id, request] : m_requests) {
        if (request.reply) {
            request.reply->disconnect(this);
            request.reply->abort();
        }
    }
}

std::unique_ptr<ImageDownload> CoverDownloader::download(const QUrl& address, Completion completion)
{
    const Id id = m_nextId++;
    auto task = std::make_unique<Task>(this, id);
    const QString scheme = address.scheme();
    if (!address.isValid() || (scheme != u"http" && scheme != u"https") ||
        address.host().isEmpty()) {
        // Refused without a word: addresses come from the loaders, and a cover is optional.
        QMetaObject::invokeMethod(
            this, [this, address] { Q_EMIT downloadEnded(address, Outcome::refused); },
            Qt::QueuedConnection);
        return task;
    }

    QNetworkRequest request(address);
    request.setTransferTimeout(int(m_timeout.count()));
    QNetworkReply* reply = m_network.get(request);
    m_requests.emplace(id, Request{address, std::move(completion), reply, {}});
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, id, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_sizeCap)
            end(id, Outcome::tooLarge);
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, id] { receive(id); });
    connect(reply, &QNetworkReply::finished, this, [this, id] { finish(id); });
    return task;
}

void CoverDownloader::receive(Id id)
{
    auto it = m_requests.find(id);
    if (it == m_requests.end() || !it->second.reply || !it->second.reply->isOpen())
        return;
    Request& request = it->second;
    request.data += request.reply->read(m_sizeCap + 1 - request.data.size());
    if (request.data.size() > m_sizeCap)
        end(id, Outcome::tooLarge);
}

void CoverDownloader::finish(Id id)
{
    receive(id);
    auto it = m_requests.find(id);
    if (it == m_requests.end() || !it->second.reply)
        return;
    Request& request = it->second;
    QNetworkReply* reply = std::exchange(request.reply, nullptr);
    reply->disconnect(this);
    reply->deleteLater();
    if (!hasBodyToTry(*reply) || request.data.isEmpty()) {
        end(id, Outcome::failed);
        return;
    }
    m_decoders.start([this, id, data = std::exchange(request.data, {})] {
        QImage image;
        image.loadFromData(data);
        QMetaObject::invokeMethod(
            this, [this, id, image] { decoded(id, image); }, Qt::QueuedConnection);
    });
}

void CoverDownloader::decoded(Id id, const QImage& image)
{
    auto node = m_requests.extract(id);
    if (node.empty())
        return; // cancelled while decoding
    const QUrl address = node.mapped().address;
    if (image.isNull()) {
        Q_EMIT downloadEnded(address, Outcome::undecodable);
        return;
    }
    node.mapped().completion(image);
    Q_EMIT downloadEnded(address, Outcome::decoded);
}

void CoverDownloader::end(Id id, Outcome outcome)
{
    auto node = m_requests.extract(id);
    if (node.empty())
        return;
    if (QNetworkReply* reply = node.mapped().reply) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    Q_EMIT downloadEnded(node.mapped().address, outcome);
}

} // namespace tarvel
