/*
 * Stands in for the desktop's media services: it writes down what is published and runs callbacks
 * only when the test asks. Remote commands go through `send` to the handlers added before.
 * Downloads wait in a list until `complete` is called with their index; each record is shared with
 * the task handed to the caller, so a cancellation made there shows in the list.
 */
#include "MediaDoubles.h"

namespace tarvel::test {

void RecordingNowPlayingCenter::setNowPlayingInfo(const std::optional<NowPlayingInfo>& newInfo)
{
    info = newInfo;
    if (!newInfo)
        calls.append(QStringLiteral("clear"));
    else if (newInfo->artwork)
        calls.append(QStringLiteral("info ") + newInfo->title + QStringLiteral(" cover ") +
                     newInfo->artwork->location.toString());
    else
        calls.append(QStringLiteral("info ") + newInfo->title);
}

void RecordingNowPlayingCenter::setPlaybackState(PlaybackState newState)
{
    state = newState;
    calls.append(QStringLiteral("state ") + QString::number(int(newState)));
}

void RecordingNowPlayingCenter::addHandler(RemoteCommand command, Handler handler)
{
    registrations.push_back(command);
    m_handlers[command].push_back(std::move(handler));
}

CommandStatus RecordingNowPlayingCenter::send(RemoteCommand command)
{
    CommandStatus status = CommandStatus::commandFailed;
    // A copy, so that a handler may add others while the loop runs.
    const std::vector<Handler> handlers = m_handlers[command];
    // The last handler's status wins.
    for (const Handler& handler : handlers)
        status = handler();
    return status;
}

int RecordingNowPlayingCenter::handlerCount(RemoteCommand command) const
{
    auto it = m_handlers.find(command);
    return it == m_handlers.end() ? 0 : int(it->second.size());
}

namespace {
class FakeDownloadTask final : public ImageDownload
{
public:
    explicit FakeDownloadTask(std::shared_ptr<FakeImageDownloader::Download> download)
        : m_download(std::move(download))
    {
    }
    // Dropping the task cancels the download, so the caller must keep it for as long as it wants
    // the completion.
    ~FakeDownloadTask() override { cancel(); }
    void cancel() override
    {
        // A finished download stays completed and is not marked cancelled as well.
        if (!m_download->completed)
            m_download->cancelled = true;
    }

private:
    std::shared_ptr<FakeImageDownloader::Download> m_download;
};
} // namespace

std::unique_ptr<ImageDownload> FakeImageDownloader::download(const QUrl& address,
                                                             const CoverRequest& request,
                                                             Completion completion)
{
    auto entry = std::make_shared<Download>(Download{address, request, std::move(completion)});
    downloads.push_back(entry);
    return std::make_unique<FakeDownloadTask>(entry);
}

bool FakeImageDownloader::complete(std::size_t index, const QImage& image)
{
    // An index out of range throws. The shared pointer keeps the record valid if the completion
    // starts another download and the list grows.
    const std::shared_ptr<Download> entry = downloads.at(index);
    if (entry->cancelled || entry->completed)
        return false;
    // Set before the completion runs, because that may destroy the task, whose `cancel` would
    // otherwise mark this download as cancelled.
    entry->completed = true;
    Cover cover;
    // The image and the artwork are filled independently, and the image is passed on unscaled,
    // whatever side was asked for.
    if (entry->request.imageSide > 0)
        cover.image = image;
    if (entry->request.artwork)
        cover.artwork = Artwork{locationFor(entry->address), image.size()};
    entry->completion(cover);
    return true;
}

QStringList FakeImageDownloader::inFlight() const
{
    QStringList addresses;
    for (const auto& entry : downloads) {
        if (!entry->cancelled && !entry->completed)
            addresses.append(entry->address.toString());
    }
    return addresses;
}

QUrl FakeImageDownloader::locationFor(const QUrl& address)
{
    return QUrl(QStringLiteral("file:///covers/") + address.fileName());
}

void FakeArtworkStore::keepOnly(const std::optional<Artwork>& current)
{
    kept.append(current ? current->location.toString() : QString());
}

QImage sampleImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it needs the fill.
    image.fill(Qt::darkCyan);
    return image;
}

} // namespace tarvel::test
