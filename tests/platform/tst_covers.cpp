#include "harness/Doubles.h"
#include "harness/HttpServer.h"
#include "harness/TestMain.h"
#include "platform/covers/CoverCache.h"
#include "platform/covers/CoverDownloader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTcpSocket>

using namespace tarvel;
using namespace tarvel::test;
using Outcome = CoverDownloader::Outcome;

Q_DECLARE_METATYPE(tarvel::CoverDownloader::Outcome)

namespace {

QImage cover(QColor colour = Qt::darkRed)
{
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

/// One download, run to its end.
struct Result
{
    Outcome outcome = Outcome::cancelled;
    std::optional<QImage> image;
    bool ended = false;
};

Result fetch(CoverDownloader& downloader, const QUrl& address)
{
    Result result;
    QSignalSpy ended(&downloader, &CoverDownloader::downloadEnded);
    auto task =
        downloader.download(address, [&result](const QImage& image) { result.image = image; });
    if (ended.isEmpty() && !ended.wait(5000))
        return result;
    result.ended = true;
    result.outcome = ended.constFirst().at(1).value<Outcome>();
    return result;
}

} // namespace

class CoversTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void downloads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Outcome>("outcome");
        QTest::addRow("a PNG") << QStringLiteral("/cover.png") << Outcome::decoded;
        QTest::addRow("a JPEG") << QStringLiteral("/cover.jpg") << Outcome::decoded;
        QTest::addRow("an error page") << QStringLiteral("/missing") << Outcome::undecodable;
        QTest::addRow("an image with an error status")
            << QStringLiteral("/teapot") << Outcome::decoded;
        QTest::addRow("no image") << QStringLiteral("/garbage") << Outcome::undecodable;
        QTest::addRow("an empty body") << QStringLiteral("/empty") << Outcome::failed;
        QTest::addRow("a redirect") << QStringLiteral("/moved") << Outcome::decoded;
        QTest::addRow("more than the cap, sent")
            << QStringLiteral("/streamed") << Outcome::tooLarge;
        QTest::addRow("exactly the cap") << QStringLiteral("/at-cap") << Outcome::undecodable;
        QTest::addRow("more than the cap, announced")
            << QStringLiteral("/announced") << Outcome::tooLarge;
        QTest::addRow("never answers") << QStringLiteral("/silent") << Outcome::failed;
    }

    void downloads()
    {
        QFETCH(QString, path);
        QFETCH(Outcome, outcome);
        constexpr qint64 cap = 256 * 1024;
        HttpServer server;
        server.on(QStringLiteral("/cover.png"),
                  HttpServer::answer(200, "image/png", encodedImage(cover())));
        server.on(QStringLiteral("/cover.jpg"),
                  HttpServer::answer(200, "image/jpeg", encodedImage(cover(), "JPEG")));
        server.on(QStringLiteral("/teapot"),
                  HttpServer::answer(418, "image/png", encodedImage(cover())));
        server.on(QStringLiteral("/garbage"),
                  HttpServer::answer(200, "image/png", QByteArray(1000, 'g')));
        server.on(QStringLiteral("/empty"), HttpServer::answer(200, "image/png", {}));
        server.on(QStringLiteral("/moved"), [&server](QTcpSocket& socket) {
            socket.write("HTTP/1.1 302 Found\r\nLocation: " +
                         server.url(QStringLiteral("/cover.png")).toEncoded() +
                         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket.disconnectFromHost();
        });
        server.on(QStringLiteral("/streamed"), HttpServer::stream(4 * cap));
        server.on(QStringLiteral("/at-cap"),
                  HttpServer::answer(200, "image/png", QByteArray(cap, 'x')));
        server.on(QStringLiteral("/announced"), HttpServer::announce(cap + 1));
        server.on(QStringLiteral("/silent"), HttpServer::silence());

        CoverDownloader downloader;
        downloader.setSizeCap(cap);
        downloader.setTimeout(std::chrono::milliseconds(200));
        const Result result = fetch(downloader, server.url(path));
        QVERIFY(result.ended);
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(result.image.has_value(), outcome == Outcome::decoded);
        if (result.image)
            QCOMPARE(result.image->size(), QSize(30, 20));
    }

    void theRealCapStopsAnAnnouncedGiant()
    {
        HttpServer server;
        server.on(QStringLiteral("/giant"),
                  HttpServer::announce(CoverDownloader::defaultSizeCap + 1));
        server.on(QStringLiteral("/largest"),
                  HttpServer::announce(CoverDownloader::defaultSizeCap));
        CoverDownloader downloader;
        QCOMPARE(fetch(downloader, server.url(QStringLiteral("/giant"))).outcome,
                 Outcome::tooLarge);
        // Up to the cap the transfer goes on; it then stalls into the timeout.
        downloader.setTimeout(std::chrono::milliseconds(200));
        QCOMPARE(fetch(downloader, server.url(QStringLiteral("/largest"))).outcome,
                 Outcome::failed);
    }

    void onlyWebAddressesAreFetched_data()
    {
        QTest::addColumn<QUrl>("address");
        QTest::addRow("file") << QUrl::fromLocalFile(QStringLiteral("/etc/hosts"));
        QTest::addRow("data") << QUrl(QStringLiteral("data:image/png;base64,iVBORw0KGgo="));
        QTest::addRow("ftp") << QUrl(QStringLiteral("ftp://127.0.0.1/cover.png"));
        QTest::addRow("relative") << QUrl(QStringLiteral("/cover.png"));
        QTest::addRow("no host") << QUrl(QStringLiteral("http:///cover.png"));
        QTest::addRow("empty") << QUrl();
    }

    void onlyWebAddressesAreFetched()
    {
        QFETCH(QUrl, address);
        CoverDownloader downloader;
        const Result result = fetch(downloader, address);
        QVERIFY(result.ended);
        QCOMPARE(result.outcome, Outcome::refused);
        QVERIFY(!result.image);
    }

    void cancelledDownloadsNeverComplete()
    {
        HttpServer server;
        server.on(QStringLiteral("/silent"), HttpServer::silence());
        QTcpSocket* held = nullptr;
        server.on(QStringLiteral("/held"), [&held](QTcpSocket& socket) { held = &socket; });
        CoverDownloader downloader;
        QSignalSpy ended(&downloader, &CoverDownloader::downloadEnded);
        int completions = 0;
        auto silent = downloader.download(server.url(QStringLiteral("/silent")),
                                          [&](const QImage&) { ++completions; });
        QTRY_COMPARE(server.requests, 1);
        silent->cancel();
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.constFirst().at(1).value<Outcome>(), Outcome::cancelled);

        // Dropping the task cancels too, even when the answer is already on its way.
        auto answered = downloader.download(server.url(QStringLiteral("/held")),
                                            [&](const QImage&) { ++completions; });
        QTRY_VERIFY(held);
        HttpServer::answer(200, "image/png", encodedImage(cover()))(*held);
        answered.reset();
        QCOMPARE(ended.size(), 2);
        QTRY_COMPARE(held->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(completions, 0);
        silent->cancel(); // a second cancel is harmless
        QCOMPARE(ended.size(), 2);
    }

    void theCacheKeepsTheCurrentCover()
    {
        TempHome home;
        CoverCache cache(CoverCache::directoryFor(QStringLiteral("app.tarvel.Tarvel")));
        QCOMPARE(cache.directory(),
                 home.path() + QStringLiteral("/.cache/app.tarvel.Tarvel/covers"));
        const QUrl first(QStringLiteral("https://example.com/a.jpg"));
        const QUrl second(QStringLiteral("https://example.com/b.jpg"));
        QCOMPARE(QFileInfo(cache.pathFor(first)).fileName(),
                 QString::fromLatin1(QCryptographicHash::hash("https://example.com/a.jpg",
                                                              QCryptographicHash::Sha256)
                                         .toHex()) +
                     QStringLiteral(".png"));

        const auto a = cache.makeArtwork(first, cover(Qt::red));
        QVERIFY(a);
        QCOMPARE(a->location, QUrl::fromLocalFile(cache.pathFor(first)));
        QCOMPARE(a->size, QSize(30, 20));
        QCOMPARE(QImage(cache.pathFor(first)).pixelColor(0, 0), QColor(Qt::red));

        // Someone else's file in the folder stays; our previous cover goes.
        QFile foreign(cache.directory() + QStringLiteral("/notes.txt"));
        QVERIFY(foreign.open(QIODevice::WriteOnly));
        foreign.close();
        const auto b = cache.makeArtwork(second, cover(Qt::blue));
        QVERIFY(b);
        QCOMPARE(QImage(cache.pathFor(second)).pixelColor(0, 0), QColor(Qt::blue));
        QVERIFY(!QFileInfo::exists(cache.pathFor(first)));
        QCOMPARE(QDir(cache.directory()).entryList(QDir::Files, QDir::Name),
                 (QStringList{QFileInfo(cache.pathFor(second)).fileName(),
                              QStringLiteral("notes.txt")}));
    }

    void anUnwritableCacheIsLogged()
    {
        TempHome home;
        const QString blocked = home.path() + QStringLiteral("/blocked");
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly)); // a file where the folder should be
        file.close();
        LogCapture log;
        CoverCache cache(blocked + QStringLiteral("/covers"));
        QCOMPARE(cache.makeArtwork(QUrl(QStringLiteral("https://example.com/a.jpg")), cover()),
                 std::nullopt);
        QCOMPARE(log.lines.size(), 1);
        QVERIFY2(log.lines.constFirst().startsWith(
                     QStringLiteral("[Tarvel] Writing the cover failed: ")),
                 qPrintable(log.lines.constFirst()));
    }
};

TARVEL_TEST_MAIN(CoversTest)
#include "tst_covers.moc"
