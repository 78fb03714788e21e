#include "CoverDownloader.h"

#include "CoverCache.h"
#include "platform/Log.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarvel {

class CoverDownloader::Task final : public ImageDownload
{
public:
    Task(CoverDownloader* owner, Id id) : m_owner(owner), m_id(id) {}
    ~Task() override { cancel(); }
    void cancel() override
    {
        if (m_owner)
            m_owner->cancel(m_id);
    }

private:
    QPointer<CoverDownloader> m_owner;
    Id m_id;
};

/// Runs jobs one after another on a thread of Qt's global pool. Qt scales and converts a
/// large image on that thread alone, whereas from any other thread it spreads the image over
/// every thread of the pool: a dozen threads, their wakeups and their memory, for one cover.
class CoverDownloader::Worker
{
public:
    ~Worker() { close(); }

    void start(std::function<void()> job)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_closed)
                return;
            m_queue.push_back(std::move(job));
            if (m_running)
                return;
            m_running = true;
        }
        QThreadPool::globalInstance()->start([this] { drain(); });
    }

    /// Drops the jobs not yet started and waits for the one running, if any.
    void close()
    {
        std::unique_lock lock(m_mutex);
        m_closed = true;
        m_queue.clear();
        m_idle.wait(lock, [this] { return !m_running; });
    }

private:
    void drain()
    {
        for (;;) {
            std::function<void()> job;
            {
                const std::lock_guard lock(m_mutex);
                if (m_queue.empty()) {
                    m_running = false;
                    m_idle.notify_all();
                    break;
                }
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
            job();
        }
#if defined(__GLIBC__)
        // What a decode leaves free in the middle of the heaps would otherwise stay with
        // the process until the next cover happens to reuse it.
        malloc_trim(0);
#endif
    }

    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_queue;
    bool m_running = false;
    bool m_closed = false;
};

struct CoverDownloader::Made
{
    Outcome outcome = Outcome::undecodable;
    std::map<int, QImage> images; ///< by longest side
    std::optional<Artwork> artwork;
    QString failure; ///< why the cover file could not be written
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

QString keyOf(const QUrl& address)
{
    return address.toString(QUrl::FullyEncoded);
}

QImage fitted(const QImage& image, int side)
{
    if (side <= 0 || (image.width() <= side && image.height() <= side))
        return image;
    return image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void drop(QNetworkReply* reply, QObject* receiver)
{
    reply->disconnect(receiver);
    reply->abort();
    reply->deleteLater();
}

} // namespace

void CoverDownloader::Work::add(const CoverRequest& request)
{
    if (request.imageSide > 0 && std::ranges::count(imageSides, request.imageSide) == 0)
        imageSides.push_back(request.imageSide);
    artwork = artwork || request.artwork;
}

CoverDownloader::CoverDownloader(const CoverCache& files, QObject* parent)
    : QObject(parent), m_files(files), m_worker(std::make_unique<Worker>())
{
}

CoverDownloader::~CoverDownloader()
{
    // The worker posts its results to this object; it may not run once this is gone.
    m_worker->close();
    for (auto& [key, fetch] : m_fetches) {
        if (fetch.reply)
            drop(fetch.reply, this);
    }
}

std::unique_ptr<ImageDownload>
CoverDownloader::download(const QUrl& address, const CoverRequest& request, Completion completion)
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

    const QString key = keyOf(address);
    m_requests.emplace(id, address);
    Waiter waiter{id, request, std::move(completion)};
    auto it = m_fetches.find(key);
    if (it != m_fetches.end() && !it->second.reply) {
        // The body is in and on the worker: it runs once more over the same bytes.
        std::vector<Waiter> waiters;
        waiters.push_back(std::move(waiter));
        startJob(it->second, std::move(waiters));
        return task;
    }
    if (it != m_fetches.end()) {
        it->second.waiters.push_back(std::move(waiter));
        return task;
    }

    Fetch& fetch = m_fetches[key];
    fetch.address = address;
    fetch.waiters.push_back(std::move(waiter));
    QNetworkRequest get(address);
    get.setTransferTimeout(int(m_timeout.count()));
    QNetworkReply* reply = m_network.get(get);
    // Without a limit the network keeps reading into memory faster than it is read here.
    reply->setReadBufferSize(readBufferSize);
    fetch.reply = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, key, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        auto found = m_fetches.find(key);
        if (!length.isValid() || found == m_fetches.end() || found->second.reply != reply)
            return;
        if (length.toLongLong() > m_sizeCap)
            fail(key, Outcome::tooLarge);
        else
            found->second.data.reserve(length.toLongLong());
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, key, reply] { receive(key, reply); });
    connect(reply, &QNetworkReply::finished, this, [this, key, reply] { finish(key, reply); });
    return task;
}

void CoverDownloader::cancel(Id id)
{
    auto request = m_requests.find(id);
    if (request == m_requests.end())
        return;
    const QUrl address = request->second;
    m_requests.erase(request);
    const auto isThis = [id](const Waiter& waiter) { return waiter.id == id; };
    if (auto it = m_fetches.find(keyOf(address)); it != m_fetches.end()) {
        Fetch& fetch = it->second;
        std::erase_if(fetch.waiters, isThis);
        for (auto job = fetch.jobs.begin(); job != fetch.jobs.end();) {
            std::erase_if(job->second.waiters, isThis);
            if (job->second.waiters.empty()) {
                *job->second.abandoned = true;
                job = fetch.jobs.erase(job);
            } else {
                ++job;
            }
        }
        // Others may still want the cover; the download stops with the last of them.
        if (fetch.waiters.empty() && fetch.jobs.empty()) {
            if (fetch.reply)
                drop(fetch.reply, this);
            m_fetches.erase(it);
        }
    }
    Q_EMIT downloadEnded(address, Outcome::cancelled);
}

void CoverDownloader::receive(const QString& key, QNetworkReply* reply)
{
    auto it = m_fetches.find(key);
    if (it == m_fetches.end() || it->second.reply != reply || !reply->isOpen())
        return;
    QByteArray& data = it->second.data;
    // One byte past the cap is enough to know the body is too large. Read straight into the
    // body: a chunk of its own would be a mapping made and unmapped each time.
    const qsizetype wanted =
        qsizetype(std::min<qint64>(reply->bytesAvailable(), m_sizeCap + 1 - data.size()));
    if (wanted <= 0)
        return;
    const qsizetype size = data.size();
    if (data.capacity() < size + wanted) {
        const qsizetype grown = std::max(2 * data.capacity(), size + wanted);
        data.reserve(std::min<qsizetype>(grown, m_sizeCap + 1));
    }
    data.resize(size + wanted);
    const qint64 got = reply->read(data.data() + size, wanted);
    data.resize(size + qsizetype(std::max<qint64>(got, 0)));
    if (data.size() > m_sizeCap)
        fail(key, Outcome::tooLarge);
}

void CoverDownloader::finish(const QString& key, QNetworkReply* reply)
{
    receive(key, reply);
    auto it = m_fetches.find(key);
    if (it == m_fetches.end() || it->second.reply != reply)
        return;
    Fetch& fetch = it->second;
    fetch.reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    if (!hasBodyToTry(*reply) || fetch.data.isEmpty()) {
        fail(key, Outcome::failed);
        return;
    }
    startJob(fetch, std::exchange(fetch.waiters, {}));
}

void CoverDownloader::startJob(Fetch& fetch, std::vector<Waiter> waiters)
{
    Job job;
    for (const Waiter& waiter : waiters)
        job.work.add(waiter.request);
    job.waiters = std::move(waiters);
    job.abandoned = std::make_shared<std::atomic_bool>(false);
    const Id jobId = m_nextId++;
    const QString path = job.work.artwork ? m_files.pathFor(fetch.address) : QString();
    // One cover at a time: at most one full-size image is ever decoded at once.
    m_worker->start([this, key = keyOf(fetch.address), jobId, data = fetch.data, work = job.work,
                    path, abandoned = job.abandoned] {
        Made made = make(data, work, path, *abandoned);
        QMetaObject::invokeMethod(
            this, [this, key, jobId, made] { jobDone(key, jobId, made); }, Qt::QueuedConnection);
    });
    fetch.jobs.emplace(jobId, std::move(job));
}

CoverDownloader::Made CoverDownloader::make(const QByteArray& data, const Work& work,
                                            const QString& path, const std::atomic_bool& abandoned)
{
    Made made;
    if (abandoned) {
        made.outcome = Outcome::cancelled;
        return made;
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // A reduced read allocates only the reduced image, so Qt's own limit on what an image
    // may allocate no longer stops a small file that claims an enormous picture; the claim
    // is held to that limit here.
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (size.isValid() && limit > 0 && qint64(size.width()) * size.height() * 4 > limit) {
        made.outcome = Outcome::tooLarge;
        return made;
    }
    int largest = work.artwork ? CoverCache::fileSide : 0;
    for (const int side : work.imageSides)
        largest = std::max(largest, side);
    if (largest > 0 && size.isValid() && (size.width() > largest || size.height() > largest) &&
        reader.supportsOption(QImageIOHandler::ScaledSize)) {
        // JPEG decodes straight to a fraction of its size.
        reader.setScaledSize(
            size.scaled(largest, largest, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    const QImage image = fitted(reader.read(), largest);
    if (image.isNull())
        return made;
    for (const int side : work.imageSides)
        made.images.emplace(side, fitted(image, side));
    if (work.artwork) {
        if (abandoned) {
            made.outcome = Outcome::cancelled;
            return made;
        }
        made.artwork = CoverCache::write(path, fitted(image, CoverCache::fileSide), made.failure);
        if (!made.artwork) {
            made.outcome = Outcome::failed;
            return made;
        }
    }
    made.outcome = Outcome::decoded;
    return made;
}

void CoverDownloader::jobDone(const QString& key, Id jobId, const Made& made)
{
    auto it = m_fetches.find(key);
    if (it == m_fetches.end())
        return;
    auto job = it->second.jobs.find(jobId);
    if (job == it->second.jobs.end())
        return; // every request of it was cancelled
    const QUrl address = it->second.address;
    const std::vector<Waiter> waiters = std::move(job->second.waiters);
    it->second.jobs.erase(job);
    if (it->second.jobs.empty())
        m_fetches.erase(it);
    if (!made.failure.isEmpty())
        log(QStringLiteral("Writing the cover failed: ") + made.failure);
    for (const Waiter& waiter : waiters) {
        // A completion that ran before may have cancelled a later request.
        if (m_requests.erase(waiter.id) == 0)
            continue;
        if (made.outcome == Outcome::decoded) {
            Cover cover;
            if (waiter.request.imageSide > 0)
                cover.image = made.images.at(waiter.request.imageSide);
            if (waiter.request.artwork)
                cover.artwork = made.artwork;
            waiter.completion(cover);
        }
        Q_EMIT downloadEnded(address, made.outcome);
    }
}

void CoverDownloader::fail(const QString& key, Outcome outcome)
{
    auto node = m_fetches.extract(key);
    if (node.empty())
        return;
    Fetch& fetch = node.mapped();
    if (fetch.reply)
        drop(fetch.reply, this);
    for (const Waiter& waiter : fetch.waiters) {
        if (m_requests.erase(waiter.id) > 0)
            Q_EMIT downloadEnded(fetch.address, outcome);
    }
}

} // namespace tarvel
