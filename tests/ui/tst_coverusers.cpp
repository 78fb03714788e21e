// The menu and the media keys as the program wires them, sharing the one cover service: a
// real bridge fed by a test loader, real downloads from a local HTTP server, cover files in
// a temporary home.
#include "../bridge/Peer.h"
#include "app/MenuServicesForApp.h"
#include "app/Updater.h"
#include "bridge/QobuzBridge.h"
#include "harness/HttpServer.h"
#include "harness/TestMain.h"
#include "harness/TestPlatform.h"
#include "media/BridgePlayback.h"
#include "media/MediaKeys.h"
#include "patcher/Patcher.h"
#include "platform/covers/CoverCache.h"
#include "platform/covers/CoverDownloader.h"
#include "platform/tray/StatusItem.h"
#include "support/SupportFiles.h"
#include "ui/DesktopMenu.h"
#include "ui/StatusItemController.h"

#include <QAction>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSignalSpy>
#include <QTcpSocket>

using namespace tarvel;
using namespace tarvel::test;

Q_DECLARE_METATYPE(tarvel::CoverDownloader::Outcome)

namespace {

/// Both users of covers over one temporary home, with a loader on "Qobuz.sock".
struct Program
{
    Program()
    {
        platform = t.platform();
        platform.imageDownloader = &covers;
        platform.artworkStore = &files;
        SupportFiles::install(platform);
        peer = std::make_unique<Peer>(SupportFiles::socketsDirectory() +
                                      QStringLiteral("/Qobuz.sock"));
        patcher = std::make_unique<Patcher>(platform);
        bridge = std::make_unique<QobuzBridge>(platform);
        updater = std::make_unique<Updater>(platform);
        controller = std::make_unique<StatusItemController>(
            *bridge, *patcher, menuServices(*updater, *patcher, *bridge, platform), platform);
        keys = std::make_unique<MediaKeys>(platform, std::make_unique<BridgePlayback>(*bridge));
        peer->readLine(); // the bridge's greeting
    }

    void play(const QString& title, const std::optional<QUrl>& cover)
    {
        QJsonObject line{{QStringLiteral("type"), QStringLiteral("nowPlaying")},
                         {QStringLiteral("title"), title},
                         {QStringLiteral("artist"), QStringLiteral("Band")},
                         {QStringLiteral("playing"), true}};
        if (cover)
            line.insert(QStringLiteral("artwork"), cover->toString());
        peer->write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        const std::optional<CoverAddress> address =
            cover ? std::optional(CoverAddress(cover->toString())) : std::nullopt;
        QTRY_VERIFY(bridge->nowPlaying().title == title &&
                    bridge->nowPlaying().artworkURL == address);
    }

    /// The cover file the Now Playing information points at, if any.
    QString published() const
    {
        const auto& info = t.nowPlaying.info;
        return info && info->artwork ? info->artwork->location.toLocalFile() : QString();
    }
    QStringList coverFiles() const { return QDir(files.directory()).entryList(QDir::Files); }

    TestPlatform t;
    CoverCache files{CoverCache::directoryFor(QStringLiteral("app.tarvel.Tarvel"))};
    CoverDownloader covers{files};
    Platform platform;
    std::unique_ptr<Peer> peer;
    std::unique_ptr<Patcher> patcher;
    std::unique_ptr<QobuzBridge> bridge;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<StatusItemController> controller;
    std::unique_ptr<MediaKeys> keys;
};

QImage largeCover()
{
    QImage image(900, 900, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 900, 900);
    gradient.setColorAt(0, Qt::darkGreen);
    gradient.setColorAt(1, Qt::white);
    painter.fillRect(image.rect(), gradient);
    return image;
}

} // namespace

class CoverUsersTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void theMenuAndTheMediaKeysShareEachDownload()
    {
        HttpServer server;
        server.on(QStringLiteral("/a.jpg"),
                  HttpServer::answer(200, "image/jpeg", encodedImage(largeCover(), "JPEG")));
        QTcpSocket* heldB = nullptr;
        server.on(QStringLiteral("/b.png"), [&heldB](QTcpSocket& socket) { heldB = &socket; });
        QTcpSocket* heldC = nullptr;
        server.on(QStringLiteral("/c.png"), [&heldC](QTcpSocket& socket) { heldC = &socket; });
        const QUrl a = server.url(QStringLiteral("/a.jpg"));
        const QUrl b = server.url(QStringLiteral("/b.png"));
        const QUrl c = server.url(QStringLiteral("/c.png"));
        const QByteArray bImage = encodedImage(largeCover().scaled(60, 60), "PNG");

        Program p;
        const QImage menuBar = p.controller->statusItem().image();
        QSignalSpy ended(&p.covers, &CoverDownloader::downloadEnded);
        p.play(QStringLiteral("A"), a);
        QTRY_VERIFY(!p.controller->desktopMenu().trackItem()->icon().isNull());
        QTRY_COMPARE(p.published(), p.files.pathFor(a));
        QCOMPARE(server.paths, QStringList{QStringLiteral("/a.jpg")});
        QCOMPARE(QImage(p.published()).size(), QSize(CoverCache::fileSide, CoverCache::fileSide));
        QCOMPARE(p.controller->statusItem().image().size(), QSize(36, 36));
        QVERIFY(p.controller->statusItem().image() != menuBar);

        // B, asked for by both: one download. Back to A before it came: the menu shows A
        // from its cache and gives B up; the media keys still have A's cover and leave B's
        // download running.
        p.play(QStringLiteral("B"), b);
        QTRY_VERIFY(heldB);
        QCOMPARE(p.controller->statusItem().image(), menuBar);
        p.play(QStringLiteral("A"), a);
        QVERIFY(p.controller->statusItem().image() != menuBar);
        QCOMPARE(heldB->state(), QAbstractSocket::ConnectedState);
        ended.clear();
        HttpServer::answer(200, "image/png", bImage)(*heldB);
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(ended.constFirst().at(1).value<CoverDownloader::Outcome>(),
                 CoverDownloader::Outcome::decoded);
        // Too late for either: the menu gave it up, and the media keys keep A's cover and
        // its file only.
        QVERIFY(!p.controller->artworkCache().contains(CoverAddress(b.toString())));
        QCOMPARE(p.published(), p.files.pathFor(a));
        QCOMPARE(p.coverFiles(), QStringList{QFileInfo(p.files.pathFor(a)).fileName()});

        // B again: neither has it, and both get it from one more download.
        heldB = nullptr;
        p.play(QStringLiteral("B"), b);
        QTRY_VERIFY(heldB);
        HttpServer::answer(200, "image/png", bImage)(*heldB);
        QTRY_COMPARE(p.published(), p.files.pathFor(b));
        QTRY_VERIFY(p.controller->artworkCache().contains(CoverAddress(b.toString())));
        QCOMPARE(server.requests, 3);
        QCOMPARE(p.coverFiles(), QStringList{QFileInfo(p.files.pathFor(b)).fileName()});

        // C, then a track without a cover before C came: both give up, and the download stops.
        p.play(QStringLiteral("C"), c);
        QTRY_VERIFY(heldC);
        p.play(QStringLiteral("D"), std::nullopt);
        QTRY_COMPARE(heldC->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(server.requests, 4);
        QCOMPARE(p.controller->statusItem().image(), menuBar);
        QCOMPARE(p.published(), QString());
    }
};

TARVEL_GUI_TEST_MAIN(CoverUsersTest)
#include "tst_coverusers.moc"
