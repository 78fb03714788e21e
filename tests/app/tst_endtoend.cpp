#include "../bridge/Peer.h"
#include "harness/MprisClient.h"
#include "harness/Program.h"
#include "harness/QobuzFixture.h"
#include "harness/TempHome.h"
#include "harness/TestMain.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace tarvel::test;

namespace {

// Asks playerctl again at each call, so the QTRY macros can poll it until a change has arrived.
QString title()
{
    return playerctl({QStringLiteral("metadata"), QStringLiteral("title")});
}

QString status()
{
    return playerctl({QStringLiteral("status")});
}

/// The stand-in Qobuz app, started from a bundle in the home's Applications folder.
class StandIn
{
public:
    explicit StandIn(const QString& bundle) : m_bundle(bundle) {}
    // A failed check returns from the test at once, so stopping the app is left to the destructor.
    // It asks first, and kills the process only if it is still running after five seconds.
    ~StandIn()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    bool start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No track ends on its own while the test runs.
        env.insert(QStringLiteral("QOBUZ_STANDIN_TRACK_SECONDS"), QStringLiteral("600"));
        m_process.setProcessEnvironment(env);
        // With both channels merged, output() finds a line whichever stream the app wrote it to.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(m_bundle + QStringLiteral("/Contents/MacOS/Qobuz"), {});
        return m_process.waitForStarted(5000);
    }

    QString output()
    {
        // With a timeout of 0 this takes in what has already arrived without waiting for more.
        // Since readAll() empties the buffer, the text is gathered in m_output, and each call
        // returns everything since the start, including lines an earlier call has read.
        while (m_process.waitForReadyRead(0)) {
        }
        m_output += QString::fromUtf8(m_process.readAll());
        return m_output;
    }

    /// Where it serves its covers, as it says when it starts.
    QUrl origin()
    {
        // The port is known only from this line, so it is captured together with the scheme and
        // host. Until the line has been printed, the result is an empty URL.
        static const QRegularExpression serving(QStringLiteral(
            R"(\[Qobuz\] Serving the app and its covers on (http://127\.0\.0\.1:\d+))"));
        const QRegularExpressionMatch match = serving.match(output());
        return match.hasMatch() ? QUrl(match.captured(1)) : QUrl();
    }

private:
    QString m_bundle;
    QProcess m_process;
    QString m_output;
};

/// The signals of one change, in the order the bus delivered them.
class SignalOrder : public QObject, protected QDBusContext
{
    Q_OBJECT
public:
    // Both slots append to this one list, which is what keeps the order between media player and
    // tray signals.
    QStringList seen;
public Q_SLOTS:
    // message() is valid only inside a slot that the bus has called. It supplies the signal's own
    // name, so item() can serve several tray signals and they still differ in the list.
    void mpris() { seen.append(message().member()); }
    void item() { seen.append(message().member()); }
};

QByteArray fetch(const QUrl& address)
{
    // Declared before the reply, so the reply is destroyed first.
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(address)));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // The spy's wait() runs an event loop, which the transfer needs to make progress. A reply that
    // has already finished would not signal again, hence the check before waiting. A timeout or a
    // network error gives an empty array.
    if (!reply->isFinished() && !finished.wait(5000))
        return {};
    return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
}

} // namespace

/// The program, the loader it installs and the stand-in Qobuz app it patches, with playerctl
/// on the test's own bus as the desktop.
class EndToEndTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void standInPlaysThroughTarvel()
    {
        // Declared first and so destroyed last, after the objects that own the two processes using
        // this folder.
        TempHome home;
        const QString bundle =
            copyInstall(QStringLiteral(TARVEL_STANDIN_BUNDLE), home.applications());
        QVERIFY2(!bundle.isEmpty(), "the stand-in app was not copied");

        Program tarvel;
        tarvel.start();
        // The app must not start before this line appears: its page has to carry the loader tag by
        // the time it is loaded.
        QVERIFY2(tarvel.waitForLog(QStringLiteral("[Tarvel] Patched Qobuz")),
                 qPrintable(tarvel.errorOutput()));
        QVERIFY(QFile::exists(home.supportFolder() + QStringLiteral("/loader.js")));

        // The page loads the loader that Tarvel installed, through the tag Tarvel wrote.
        StandIn qobuz(bundle);
        QVERIFY(qobuz.start());
        QVERIFY2(tarvel.waitForLog(QStringLiteral("[Tarvel] Connected to Qobuz"),
                                   std::chrono::seconds(20)),
                 qPrintable(tarvel.errorOutput() + qobuz.output()));
        // The socket can connect before the stand-in's own line about the tag is read.
        QTRY_VERIFY_WITH_TIMEOUT(
            qobuz.output().contains(QStringLiteral("with the Tarvel loader tag")), 10000);
        QVERIFY2(tarvel.waitForLog(QStringLiteral("[Tarvel/Qobuz] Loader started in Qobuz")),
                 qPrintable(tarvel.errorOutput()));

        // The first track reaches the desktop, with the cover the stand-in serves.
        QTRY_COMPARE_WITH_TIMEOUT(title(), QStringLiteral("Song One"), 15000);
        QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("artist")}),
                 QStringLiteral("Band"));
        QCOMPARE(status(), QStringLiteral("Playing"));
        QString artUrl;
        // The cover may follow the title later, so it is polled for. The assignment inside the
        // condition keeps the very value that ended the polling, and the later comparisons use it.
        QTRY_VERIFY_WITH_TIMEOUT(
            !(artUrl = playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:artUrl")}))
                 .isEmpty(),
            15000);
        const QUrl art(artUrl);
        // The desktop gets a local file rather than the HTTP address from which the app serves the
        // cover.
        QVERIFY2(art.isLocalFile(), qPrintable(artUrl));
        const QImage published(art.toLocalFile());
        QVERIFY2(!published.isNull(), qPrintable(art.toLocalFile()));
        QVERIFY(!qobuz.origin().isEmpty());
        const QImage served =
            QImage::fromData(fetch(qobuz.origin().resolved(QUrl(QStringLiteral("/covers/1.png")))));
        QVERIFY(!served.isNull());
        QCOMPARE(published.size(), served.size());
        // Both images are brought to one pixel format first, so that only their pixels are
        // compared and not how each file happened to be decoded.
        QCOMPARE(published.convertToFormat(QImage::Format_ARGB32),
                 served.convertToFormat(QImage::Format_ARGB32));

        // The media key pauses the app, and its next report says so.
        playerctl({QStringLiteral("play-pause")});
        // The pause is checked at both ends: the status the desktop sees and the line the page
        // itself prints.
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Paused"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(
            qobuz.output().contains(QStringLiteral("page: Paused “Song One” by Band")), 15000);
        // Pausing must leave the published cover where it was.
        QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:artUrl")}), artUrl);
        playerctl({QStringLiteral("play-pause")});
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), 15000);

        // A track change: media players hear first, then the tray, once per kind of change.
        SignalOrder order;
        QDBusConnection bus = QDBusConnection::sessionBus();
        // An empty service name matches any sender, so the path, interface and signal name do the
        // selecting. The tray signals below are connected in the same way.
        QVERIFY(bus.connect(QString(), QStringLiteral("/org/mpris/MediaPlayer2"),
                            QStringLiteral("org.freedesktop.DBus.Properties"),
                            QStringLiteral("PropertiesChanged"), &order, SLOT(mpris())));
        for (const char* name : {"XAyatanaNewLabel", "NewToolTip", "NewTitle"})
            QVERIFY(bus.connect(QString(), QStringLiteral("/StatusNotifierItem"),
                                QStringLiteral("org.kde.StatusNotifierItem"),
                                QString::fromLatin1(name), &order, SLOT(item())));
        playerctl({QStringLiteral("next")});
        QTRY_COMPARE_WITH_TIMEOUT(title(), QStringLiteral("Song Two"), 15000);
        QTRY_VERIFY(order.seen.contains(QStringLiteral("NewToolTip")));
        // A repeated signal could still be on its way. Without this pause, the counts of 1 below
        // could pass before a second one arrives.
        QTest::qWait(200);
        // value(0) gives an empty string for an empty list, so a missing signal fails the
        // comparison instead of stopping the test with an assertion.
        QCOMPARE(order.seen.value(0), QStringLiteral("PropertiesChanged"));
        QCOMPARE(order.seen.count(QStringLiteral("XAyatanaNewLabel")), 1);
        QCOMPARE(order.seen.count(QStringLiteral("NewToolTip")), 1);
        // The new cover may come after the new title, so the address is polled until it differs
        // from the first track's.
        QTRY_VERIFY_WITH_TIMEOUT(
            playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:artUrl")}) != artUrl,
            5000);
        playerctl({QStringLiteral("previous")});
        QTRY_COMPARE_WITH_TIMEOUT(title(), QStringLiteral("Song One"), 15000);
        QCOMPARE(status(), QStringLiteral("Playing"));

        QCOMPARE(tarvel.terminate(), 0);
        // runsOnWithoutABus() expects this message, so its absence here shows that the checks ran
        // with the bus in use.
        QVERIFY(!tarvel.errorOutput().contains(QStringLiteral("No D-Bus session bus")));
    }

    void runsOnWithoutABus()
    {
        TempHome home;
        makeInstall({.folder = home.applications()});
        // The peer takes the place of the app's loader, and it is listening before the program
        // starts, so no app process is needed.
        Peer qobuz(home.supportFolder() + QStringLiteral("/sockets/Qobuz.sock"));
        QVERIFY(qobuz.isListening());
        Program tarvel;
        QProcessEnvironment noBus;
        // An address that leads nowhere: never the desktop's own bus.
        noBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                     QStringLiteral("unix:path=/nonexistent/tarvel-test-bus"));
        tarvel.start(noBus);
        QVERIFY2(tarvel.waitForLog(QStringLiteral("[Tarvel] Connected to Qobuz")),
                 qPrintable(tarvel.errorOutput()));
        // The first line sent after connecting. The newline stands in an ordinary literal of its
        // own because a raw string would keep the backslash as text.
        QCOMPARE(qobuz.readLine(),
                 QByteArray(R"({"command":"setOpenImmersiveOnPlay","argument":false})"
                            "\n"));
        // Two playback reports and a log message go out in one write, each ended by a newline. The
        // log message comes last, so its echo in the program's log serves as the sign that the
        // reports before it have been taken in.
        qobuz.write(
            R"({"type":"nowPlaying","title":"So What","artist":"Miles Davis","playing":true})"
            "\n"
            R"({"type":"nowPlaying","title":"So What","artist":"Miles Davis","playing":false})"
            "\n"
            R"({"type":"log","message":"still here"})"
            "\n");
        QVERIFY2(tarvel.waitForLog(QStringLiteral("[Tarvel/Qobuz] still here")),
                 qPrintable(tarvel.errorOutput()));
        // Two reports, playing and then paused, must still produce the notice just once.
        QCOMPARE(
            tarvel.errorOutput().count(QStringLiteral("[Tarvel] No D-Bus session bus, so media "
                                                      "keys and Now Playing are off: ")),
            1);
        // Losing the bus turns off a feature but must not end the program, which then still exits
        // with 0 when asked.
        QCOMPARE(tarvel.process().state(), QProcess::Running);
        QCOMPARE(tarvel.terminate(), 0);
    }
};

TARVEL_TEST_MAIN(EndToEndTest)
#include "tst_endtoend.moc"
