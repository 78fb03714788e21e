/*
 * Runs the cover downloader and its file cache against a local HTTP server, from the request to
 * the finished image or PNG file. A request names an image side, a file or both kinds of result by
 * its fields; the downloader fetches the address, hands a cover to the callback on success and
 * signals the outcome. Requests for one address share a transfer, and the returned task keeps its
 * request alive, so tests hold on to tasks until they mean to cancel. Several tests keep a server
 * socket unanswered to choose the exact moment at which data arrives or a request is given up.
 */
#include "harness/Doubles.h"
#include "harness/HttpServer.h"
#include "harness/TestMain.h"
#include "platform/covers/CoverCache.h"
#include "platform/covers/CoverDownloader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QSignalSpy>
#include <QTcpSocket>

using namespace tarvel;
using namespace tarvel::test;
using Outcome = CoverDownloader::Outcome;

// Needed for the outcome column in the data table and for reading the outcome back from the
// arguments a QSignalSpy records.
Q_DECLARE_METATYPE(tarvel::CoverDownloader::Outcome)

namespace {

// Small and not square, so enlarging it or swapping its sides would show in a size comparison.
QImage cover(QColor colour = Qt::darkRed)
{
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

/// A cover as large as the ones streaming services serve, with some detail to encode.
QImage largeCover(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    // The gradient runs from corner to corner, dark blue at the top left and yellow at the bottom
    // right. The test of large covers compares these two corners.
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(image.rect(), gradient);
    return image;
}

// Asks for a picture in memory whose longer side is at most `side`; no file is requested, so the
// cover comes back without artwork.
CoverRequest imageOf(int side)
{
    CoverRequest request;
    request.imageSide = side;
    return request;
}

// Asks for the cover file alone; the cover then carries the artwork's location and size, and its
// in-memory image is null.
CoverRequest file()
{
    CoverRequest request;
    request.artwork = true;
    return request;
}

/// A downloader writing its cover files into a fresh folder.
struct Covers
{
    // The order of the members matters: each initializer uses the one above it. Destruction runs
    // in reverse, so the downloader is gone before the cache and the temporary home.
    TempHome home;
    CoverCache files{home.path() + QStringLiteral("/covers")};
    CoverDownloader downloader{files};
};

/// One request, run to its end.
struct Result
{
    // Only a starting value. It means something once `ended` is true, so a test that checks for an
    // outcome should look at `ended` as well.
    Outcome outcome = Outcome::cancelled;
    std::optional<Cover> cover;
    bool ended = false;
};

Result fetch(CoverDownloader& downloader, const QUrl& address,
             const CoverRequest& request = imageOf(64))
{
    Result result;
    // The spy is attached before the download starts, since a request may end before `download`
    // returns.
    QSignalSpy ended(&downloader, &CoverDownloader::downloadEnded);
    // The task is kept in a variable until the function returns, because dropping it would cancel
    // the request.
    auto task = downloader.download(address, request,
                                    [&result](const Cover& cover) { result.cover = cover; });
    // If the signal has already come, waiting would sit out the five seconds for a second one, so
    // the list is checked first. On a timeout the result goes back with `ended` still false.
    if (ended.isEmpty() && !ended.wait(5000))
        return result;
    result.ended = true;
    // The outcome is the second argument of the signal.
    result.outcome = ended.constFirst().at(1).value<Outcome>();
    return result;
}

/// `jpeg` with the picture size in its frame header replaced: the file stays small.
QByteArray claimingSize(QByteArray jpeg, QSize size)
{
    // Looks for the baseline frame marker. Height and then width follow at offsets 5 and 7 as two
    // bytes each, high byte first, so 65000 is stored as FD E8 and no side can exceed 65535.
    const qsizetype frame = jpeg.indexOf("\xFF\xC0");
    // An encoder that writes another kind of frame leaves nothing to patch; the empty result lets
    // the caller notice.
    if (frame < 0)
        return {};
    jpeg[frame + 5] = char(size.height() >> 8);
    jpeg[frame + 6] = char(size.height() & 0xFF);
    jpeg[frame + 7] = char(size.width() >> 8);
    jpeg[frame + 8] = char(size.width() & 0xFF);
    return jpeg;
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
        // The body decides and not the status: this page fails because it is no image, while the
        // 418 answer in the next row carries a PNG and is decoded.
        QTest::addRow("an error page") << QStringLiteral("/missing") << Outcome::undecodable;
        QTest::addRow("an image with an error status")
            << QStringLiteral("/teapot") << Outcome::decoded;
        QTest::addRow("no image") << QStringLiteral("/garbage") << Outcome::undecodable;
        // An empty body counts as a failed transfer, unlike a body with bytes that cannot be read
        // as a picture.
        QTest::addRow("an empty body") << QStringLiteral("/empty") << Outcome::failed;
        QTest::addRow("a redirect") << QStringLiteral("/moved") << Outcome::decoded;
        QTest::addRow("a redirect to a file") << QStringLiteral("/to-file") << Outcome::failed;
        QTest::addRow("more than the cap, sent")
            << QStringLiteral("/streamed") << Outcome::tooLarge;
        // The cap is inclusive. A body of exactly 262144 bytes gets past the size check and fails
        // later, because its bytes are no image.
        QTest::addRow("exactly the cap") << QStringLiteral("/at-cap") << Outcome::undecodable;
        QTest::addRow("more than the cap, announced")
            << QStringLiteral("/announced") << Outcome::tooLarge;
        QTest::addRow("never answers") << QStringLiteral("/silent") << Outcome::failed;
        QTest::addRow("a small file claiming a giant picture")
            << QStringLiteral("/bomb") << Outcome::tooLarge;
    }

    void downloads()
    {
        QFETCH(QString, path);
        QFETCH(Outcome, outcome);
        // Far below the default so that the oversized bodies stay quick to send.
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
        const auto redirect = [](const QByteArray& location) {
            // The location is captured by value, since the handler runs later, when the request
            // arrives.
            return [location](QTcpSocket& socket) {
                socket.write("HTTP/1.1 302 Found\r\nLocation: " + location +
                             "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket.disconnectFromHost();
            };
        };
        server.on(QStringLiteral("/moved"),
                  redirect(server.url(QStringLiteral("/cover.png")).toEncoded()));
        const QString local = QDir::homePath() + QStringLiteral("/local.png");
        // The target has to be a real, readable image. Then a failed outcome shows that the
        // redirect to a file was not followed, and not merely that the file was missing.
        QVERIFY(cover().save(local));
        server.on(QStringLiteral("/to-file"), redirect(QUrl::fromLocalFile(local).toEncoded()));
        // Sends four times the cap, 1 MiB, to exercise the limit on received bytes; the
        // `/announced` answer goes over it by a single byte in its stated length.
        server.on(QStringLiteral("/streamed"), HttpServer::stream(4 * cap));
        server.on(QStringLiteral("/at-cap"),
                  HttpServer::answer(200, "image/png", QByteArray(cap, 'x')));
        server.on(QStringLiteral("/announced"), HttpServer::announce(cap + 1));
        server.on(QStringLiteral("/silent"), HttpServer::silence());
        // Qt would refuse to allocate the picture in full; read at a reduced size it would
        // slip through.
        const QByteArray bomb = claimingSize(
            encodedImage(QImage(16, 16, QImage::Format_RGB32), "JPEG"), QSize(65000, 65000));
        // An empty array would turn this row into a test of an empty body.
        QVERIFY(!bomb.isEmpty());
        server.on(QStringLiteral("/bomb"), HttpServer::answer(200, "image/jpeg", bomb));

        Covers covers;
        covers.downloader.setSizeCap(cap);
        // Lets the silent server run into the timeout after 200 ms, well inside the five seconds
        // that `fetch` waits.
        covers.downloader.setTimeout(std::chrono::milliseconds(200));
        const Result result = fetch(covers.downloader, server.url(path));
        QVERIFY(result.ended);
        QCOMPARE(result.outcome, outcome);
        // The callback must have run for a decoded cover and for no other outcome.
        QCOMPARE(result.cover.has_value(), outcome == Outcome::decoded);
        if (result.cover) {
            QCOMPARE(result.cover->image.size(), QSize(30, 20)); // never enlarged
            QCOMPARE(result.cover->artwork, std::nullopt);       // not asked for
        }
    }

    void theRealCapStopsAnAnnouncedGiant()
    {
        HttpServer server;
        server.on(QStringLiteral("/giant"),
                  HttpServer::announce(CoverDownloader::defaultSizeCap + 1));
        server.on(QStringLiteral("/largest"),
                  HttpServer::announce(CoverDownloader::defaultSizeCap));
        Covers covers;
        // Runs before the timeout is shortened. The announced length alone must settle it, one
        // byte above the default cap.
        QCOMPARE(fetch(covers.downloader, server.url(QStringLiteral("/giant"))).outcome,
                 Outcome::tooLarge);
        // Up to the cap the transfer goes on; it then stalls into the timeout.
        covers.downloader.setTimeout(std::chrono::milliseconds(200));
        QCOMPARE(fetch(covers.downloader, server.url(QStringLiteral("/largest"))).outcome,
                 Outcome::failed);
    }

    void onlyWebAddressesAreFetched_data()
    {
        QTest::addColumn<QUrl>("address");
        // None of these rows is an http or https address with a host: the first three have another
        // scheme, the relative one has no scheme, and the next lacks the host.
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
        Covers covers;
        const Result result = fetch(covers.downloader, address);
        // A refused address still ends with a signal, so callers can rely on one for requests that
        // never reach the network.
        QVERIFY(result.ended);
        QCOMPARE(result.outcome, Outcome::refused);
        QVERIFY(!result.cover);
    }

    void largeCoversComeBackSmall_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("fileSize");
        QTest::addColumn<QSize>("imageSize");
        // JPEG is read at a reduced size; PNG is read whole, then scaled.
        QTest::addRow("a wide JPEG")
            << QByteArray("JPEG") << QSize(2000, 1250) << QSize(512, 320) << QSize(80, 50);
        QTest::addRow("a tall PNG")
            << QByteArray("PNG") << QSize(1250, 2000) << QSize(320, 512) << QSize(50, 80);
        // Both sides are under both limits, so neither result is scaled.
        QTest::addRow("a small JPEG, kept as it is")
            << QByteArray("JPEG") << QSize(60, 40) << QSize(60, 40) << QSize(60, 40);
    }

    void largeCoversComeBackSmall()
    {
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QFETCH(QSize, fileSize);
        QFETCH(QSize, imageSize);
        HttpServer server;
        server.on(QStringLiteral("/large"),
                  HttpServer::answer(200, "image/" + format.toLower(),
                                     encodedImage(largeCover(size), format.constData())));
        Covers covers;
        const QUrl address = server.url(QStringLiteral("/large"));
        std::optional<Cover> forMenu;
        std::optional<Cover> forFile;
        QSignalSpy ended(&covers.downloader, &CoverDownloader::downloadEnded);
        // Both requests are made before the event loop runs again, so the second joins the first
        // one's transfer. The server must count one request although the results differ in size
        // and kind.
        auto menu =
            covers.downloader.download(address, imageOf(80), [&](const Cover& c) { forMenu = c; });
        auto keys =
            covers.downloader.download(address, file(), [&](const Cover& c) { forFile = c; });
        QTRY_COMPARE(ended.size(), 2);
        QCOMPARE(server.requests, 1);
        QVERIFY(forMenu && forFile);
        QCOMPARE(forMenu->image.size(), imageSize);
        QCOMPARE(forMenu->artwork, std::nullopt);
        // Each request gets just what it asked for: no artwork for the menu, no in-memory image
        // for the file.
        QVERIFY(forFile->image.isNull());
        QVERIFY(forFile->artwork);
        QCOMPARE(forFile->artwork->size, fileSize);
        const QString path = covers.files.pathFor(address);
        QCOMPARE(forFile->artwork->location, QUrl::fromLocalFile(path));
        QImageReader written(path);
        // The file is a PNG even when the server sent a JPEG, which matches the fixed suffix of
        // its name.
        QCOMPARE(written.format(), QByteArray("png"));
        QCOMPARE(written.size(), fileSize);
        // The picture itself survives the trip: the gradient's corners.
        const QImage image = written.read();
        const QImage original = largeCover(size);
        // The points are factors, not pixels: 0 and 1 times the side minus one pick the first and
        // last pixel. For the wide JPEG that compares (1999, 1249) in the original with (511, 319)
        // in the file.
        for (const QPoint corner : {QPoint(0, 0), QPoint(1, 1)}) {
            const QColor expected = original.pixelColor(corner.x() * (size.width() - 1),
                                                        corner.y() * (size.height() - 1));
            const QColor got = image.pixelColor(corner.x() * (fileSize.width() - 1),
                                                corner.y() * (fileSize.height() - 1));
            // The margin of 24 allows for JPEG loss and scaling. The two corner colours lie 255
            // apart in red and 128 in blue, so mixed-up corners would still fail.
            QVERIFY2(std::abs(expected.red() - got.red()) < 24 &&
                         std::abs(expected.blue() - got.blue()) < 24,
                     qPrintable(got.name()));
        }
    }

    void oneDownloadServesEveryRequest()
    {
        HttpServer server;
        QTcpSocket* held = nullptr;
        // The handler keeps the socket and sends nothing, which leaves the transfer open until the
        // test answers it by hand.
        server.on(QStringLiteral("/held"), [&held](QTcpSocket& socket) { held = &socket; });
        Covers covers;
        const QUrl address = server.url(QStringLiteral("/held"));
        QSignalSpy ended(&covers.downloader, &CoverDownloader::downloadEnded);
        QStringList completed;
        auto first = covers.downloader.download(
            address, imageOf(80), [&](const Cover&) { completed.append(QStringLiteral("first")); });
        auto second = covers.downloader.download(
            address, file(), [&](const Cover&) { completed.append(QStringLiteral("second")); });
        auto third = covers.downloader.download(
            address, imageOf(36), [&](const Cover&) { completed.append(QStringLiteral("third")); });
        // Waits until the request has reached the server, so that the cancel below hits a running
        // transfer.
        QTRY_VERIFY(held);

        // One of them gives up; the others still get the cover, from the one download.
        first->cancel();
        // Checked without running the event loop: cancelling signals its end before `cancel`
        // returns.
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.constFirst().at(1).value<Outcome>(), Outcome::cancelled);
        // Two requests still depend on the transfer, so the connection has to stay open.
        QCOMPARE(held->state(), QAbstractSocket::ConnectedState);
        // `answer` builds a handler, which is called here directly on the socket that was held
        // back.
        HttpServer::answer(200, "image/png", encodedImage(cover()))(*held);
        QTRY_COMPARE(ended.size(), 3);
        // The remaining callbacks run in the order of their requests, and the cancelled one is
        // absent.
        QCOMPARE(completed, (QStringList{QStringLiteral("second"), QStringLiteral("third")}));
        QCOMPARE(server.requests, 1);

        // Once it is over, the next request downloads again.
        auto fourth = covers.downloader.download(address, file(), [](const Cover&) {});
        QTRY_COMPARE(server.requests, 2);
    }

    void theDownloadStopsWithItsLastRequest()
    {
        HttpServer server;
        QTcpSocket* held = nullptr;
        server.on(QStringLiteral("/held"), [&held](QTcpSocket& socket) { held = &socket; });
        Covers covers;
        const QUrl address = server.url(QStringLiteral("/held"));
        int completions = 0;
        auto a =
            covers.downloader.download(address, imageOf(80), [&](const Cover&) { ++completions; });
        auto b = covers.downloader.download(address, file(), [&](const Cover&) { ++completions; });
        QTRY_VERIFY(held);
        a->cancel();
        // One of two requests is gone, and the transfer continues for the other.
        QCOMPARE(held->state(), QAbstractSocket::ConnectedState);
        HttpServer::answer(200, "image/png", encodedImage(cover()))(*held);
        // The answer has been written, but no events have run since, so the downloader has not
        // seen it when the last task goes.
        b.reset();
        QTRY_COMPARE(held->state(), QAbstractSocket::UnconnectedState);
        // Gives a late completion the chance to show up before the counter is checked.
        QCoreApplication::processEvents();
        QCOMPARE(completions, 0);
        QCOMPARE(server.requests, 1);
        // Request `b` asked for a file, so giving it up must also leave no cover behind in the
        // folder.
        QVERIFY(QDir(covers.files.directory()).isEmpty());
    }

    void cancelledDownloadsNeverComplete()
    {
        HttpServer server;
        server.on(QStringLiteral("/silent"), HttpServer::silence());
        QTcpSocket* held = nullptr;
        server.on(QStringLiteral("/held"), [&held](QTcpSocket& socket) { held = &socket; });
        Covers covers;
        CoverDownloader& downloader = covers.downloader;
        QSignalSpy ended(&downloader, &CoverDownloader::downloadEnded);
        int completions = 0;
        auto silent = downloader.download(server.url(QStringLiteral("/silent")), imageOf(80),
                                          [&](const Cover&) { ++completions; });
        // The request must be at the server first; otherwise the cancel would not meet a transfer
        // in progress.
        QTRY_COMPARE(server.requests, 1);
        silent->cancel();
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.constFirst().at(1).value<Outcome>(), Outcome::cancelled);

        // Dropping the task cancels too, even when the answer is already on its way.
        auto answered = downloader.download(server.url(QStringLiteral("/held")), file(),
                                            [&](const Cover&) { ++completions; });
        QTRY_VERIFY(held);
        HttpServer::answer(200, "image/png", encodedImage(cover()))(*held);
        answered.reset();
        // Dropping the task signals its end at once, just as `cancel` does.
        QCOMPARE(ended.size(), 2);
        QTRY_COMPARE(held->state(), QAbstractSocket::UnconnectedState);
        QCoreApplication::processEvents();
        QCOMPARE(completions, 0);
        silent->cancel(); // a second cancel is harmless
        // The first request ended long ago, and its end must not be signalled twice.
        QCOMPARE(ended.size(), 2);
    }

    void coverFilesAreNamedByAddress()
    {
        // Comes before `directoryFor`, whose result lies under the home folder in effect at the
        // time of the call.
        TempHome home;
        CoverCache cache(CoverCache::directoryFor(QStringLiteral("app.tarvel.Tarvel")));
        QCOMPARE(cache.directory(),
                 home.path() + QStringLiteral("/.cache/app.tarvel.Tarvel/covers"));
        const QUrl first(QStringLiteral("https://example.com/a.jpg"));
        const QUrl second(QStringLiteral("https://example.com/b.jpg"));
        // The name is the SHA-256 of the address in hex plus `.png`, whatever suffix the address
        // has. Different addresses thus get separate files, and no character of an address can
        // upset the path.
        QCOMPARE(QFileInfo(cache.pathFor(first)).fileName(),
                 QString::fromLatin1(QCryptographicHash::hash("https://example.com/a.jpg",
                                                              QCryptographicHash::Sha256)
                                         .toHex()) +
                     QStringLiteral(".png"));

        QString failure;
        // `write` takes the target path from the caller. It returns the artwork on success, and
        // otherwise nothing, with the reason in `failure`.
        const auto a = CoverCache::write(cache.pathFor(first), cover(Qt::red), failure);
        QVERIFY2(a, qPrintable(failure));
        QCOMPARE(a->location, QUrl::fromLocalFile(cache.pathFor(first)));
        QCOMPARE(a->size, QSize(30, 20));
        QCOMPARE(QImage(cache.pathFor(first)).pixelColor(0, 0), QColor(Qt::red));
        // Both covers now lie in the folder, so `keepOnly` has one to keep and one to delete.
        const auto b = CoverCache::write(cache.pathFor(second), cover(Qt::blue), failure);
        QVERIFY(b);

        // Only the current cover is kept. Someone else's file in the folder stays.
        QFile foreign(cache.directory() + QStringLiteral("/notes.txt"));
        QVERIFY(foreign.open(QIODevice::WriteOnly));
        foreign.close();
        cache.keepOnly(b);
        // The order is fixed by the sort: a hex name starts with a digit or a letter up to f and
        // so comes before `notes.txt`.
        QCOMPARE(QDir(cache.directory()).entryList(QDir::Files, QDir::Name),
                 (QStringList{QFileInfo(cache.pathFor(second)).fileName(),
                              QStringLiteral("notes.txt")}));
        // With no current cover, all cover files go, the one just kept included.
        cache.keepOnly(std::nullopt);
        QCOMPARE(QDir(cache.directory()).entryList(QDir::Files),
                 QStringList{QStringLiteral("notes.txt")});
    }

    void anUnwritableCoverFileIsLoggedAndTriedAgain()
    {
        TempHome home;
        const QString blocked = home.path() + QStringLiteral("/blocked");
        QFile blocker(blocked);
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        HttpServer server;
        server.on(QStringLiteral("/cover.png"),
                  HttpServer::answer(200, "image/png", encodedImage(cover())));
        // Set up before the download so that the message about the failed write is caught.
        LogCapture log;
        CoverCache files(blocked + QStringLiteral("/covers"));
        CoverDownloader downloader(files);
        const QUrl address = server.url(QStringLiteral("/cover.png"));
        // The picture itself arrives and is valid. Only the write fails, because the folder's
        // parent is a regular file, and for a file request that makes the whole outcome a failure.
        const Result result = fetch(downloader, address, file());
        QCOMPARE(result.outcome, Outcome::failed);
        QVERIFY(!result.cover);
        // One failed write gives exactly one line in the log.
        QCOMPARE(log.lines.size(), 1);
        QVERIFY2(log.lines.constFirst().startsWith(
                     QStringLiteral("[Tarvel] Writing the cover failed: ")),
                 qPrintable(log.lines.constFirst()));

        // With the blocking file gone, the same cache and downloader can create the folder, so the
        // second attempt needs no fresh objects.
        QVERIFY(QFile::remove(blocked));
        const Result again = fetch(downloader, address, file());
        QCOMPARE(again.outcome, Outcome::decoded);
        QVERIFY(QFileInfo::exists(again.cover->artwork->location.toLocalFile()));
        // The failure was not remembered and the picture was not kept: the second attempt
        // downloaded it again.
        QCOMPARE(server.requests, 2);
    }
};

TARVEL_TEST_MAIN(CoversTest)
#include "tst_covers.moc"
