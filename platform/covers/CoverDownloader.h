#pragma once

#include "platform/Artwork.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <atomic>
#include <chrono>
#include <map>
#include <vector>

class QNetworkReply;

namespace tarvel {

class CoverCache;

/// The one place covers come from, shared by everyone who shows one. Each address is
/// downloaded once at a time, whoever asks for it while it comes; each request keeps its own
/// completion and can be cancelled on its own, and only when the last one waiting is
/// cancelled does the download stop.
///
/// Only `http` and `https` addresses are fetched; an answer larger than the size cap,
/// announced or sent, is abandoned, and so is a transfer that stalls for longer than the
/// timeout. The network holds at most `readBufferSize` bytes beyond what has been read, and
/// the body is kept up to the cap, never beyond. Whatever body the server sends, an error page
/// included, is tried as an image. Decoding, scaling and writing the cover file happen on a
/// worker thread, one cover at a time; the main thread sees only the small results.
class CoverDownloader final : public QObject, public ImageDownloader
{
    Q_OBJECT
public:
    static constexpr qint64 defaultSizeCap = 20 * 1024 * 1024;
    static constexpr std::chrono::milliseconds defaultTimeout{30000};
    /// Each time this much has been read, the network thread and the main thread wake each
    /// other once: at 64 KB a 9 MB cover cost some 300 wakeups.
    static constexpr qint64 readBufferSize = 512 * 1024;

    enum class Outcome { decoded, undecodable, failed, tooLarge, refused, cancelled };
    Q_ENUM(Outcome)

    /// Cover files go into `files`' folder.
    explicit CoverDownloader(const CoverCache& files, QObject* parent = nullptr);
    ~CoverDownloader() override;

    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    void setSizeCap(qint64 bytes) { m_sizeCap = bytes; }

    std::unique_ptr<ImageDownload> download(const QUrl& address, const CoverRequest& request,
                                            Completion completion) override;

Q_SIGNALS:
    /// Every request ends exactly once, with how it went (after its completion has run).
    void downloadEnded(const QUrl& address, tarvel::CoverDownloader::Outcome outcome);

private:
    class Task;
    class Worker;
    using Id = quint64;
    struct Waiter
    {
        Id id;
        CoverRequest request;
        Completion completion;
    };
    /// What one run of the worker makes from a body.
    struct Work
    {
        std::vector<int> imageSides;
        bool artwork = false;
        void add(const CoverRequest& request);
    };
    struct Job
    {
        Work work;
        std::vector<Waiter> waiters;
        std::shared_ptr<std::atomic_bool> abandoned;
    };
    struct Made;
    /// One address: its body while it comes, then the worker's runs over it.
    struct Fetch
    {
        QUrl address;
        QNetworkReply* reply = nullptr;
        QByteArray data;
        std::vector<Waiter> waiters; ///< waiting for the body
        std::map<Id, Job> jobs;      ///< waiting for the worker
    };

    /// The worker's part: plain bytes in, small images and the cover file out.
    static Made make(const QByteArray& data, const Work& work, const QString& path,
                     const std::atomic_bool& abandoned);

    void cancel(Id id);
    void receive(const QString& key, QNetworkReply* reply);
    void finish(const QString& key, QNetworkReply* reply);
    void startJob(Fetch& fetch, std::vector<Waiter> waiters);
    void jobDone(const QString& key, Id job, const Made& made);
    /// Ends every request of `key`'s fetch with `outcome` and forgets the fetch.
    void fail(const QString& key, Outcome outcome);

    const CoverCache& m_files;
    QNetworkAccessManager m_network;
    std::unique_ptr<Worker> m_worker;
    std::map<QString, Fetch> m_fetches; ///< by address text
    std::map<Id, QUrl> m_requests;      ///< the address of each request in flight
    Id m_nextId = 1;
    std::chrono::milliseconds m_timeout = defaultTimeout;
    qint64 m_sizeCap = defaultSizeCap;
};

} // namespace tarvel
