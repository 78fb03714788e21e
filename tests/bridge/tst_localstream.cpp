/*
 * Drives LocalStream over real Unix domain sockets in a temporary home and checks what it reports
 * on connecting, receiving, sending, being refused and being cancelled. Each test puts the socket
 * file in place before it starts the stream, because the outcome depends on what is found at that
 * path. Results come through handlers run by the event loop, so they are awaited with QTRY macros,
 * while a plain check right after a call shows that nothing was reported from inside it.
 */
#include "Peer.h"
#include "harness/Doubles.h"
#include "harness/TempHome.h"
#include "harness/TestMain.h"
#include "platform/localstream/LocalStream.h"

#include <QFile>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tarvel;
using namespace tarvel::test;
using State = LocalStream::State;

namespace {

// Keeps each reported state and its error text at the same index. The handler holds this object's
// address, so a recorder must stay in place once attached.
struct Recorder
{
    QList<State> states;
    QStringList errors;
    void attach(LocalStream& stream)
    {
        stream.setStateHandler([this](State state, const QString& error) {
            states.append(state);
            errors.append(error);
        });
    }
};

sockaddr_un addressOf(const QString& path)
{
    // Zero-initialised, because the copy below takes the bytes of the path without a NUL; the
    // zeros left behind it end the string.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    return address;
}

} // namespace

class LocalStreamTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsAtMostTheAskedLength()
    {
        TempHome home;
        const QString path = home.path() + QStringLiteral("/s.sock");
        Peer peer(path);
        LocalStream stream(path);
        Recorder recorder;
        recorder.attach(stream);
        stream.start();
        QVERIFY(recorder.states.isEmpty()); // never from inside the call
        QTRY_COMPARE(recorder.states, QList<State>{State::ready});

        // 204800 bytes against a cap of 65536 take at least four receives.
        const QByteArray sent(200 * 1024, 'x');
        peer.write(sent);
        QByteArray got;
        qsizetype largest = 0;
        bool complete = false;
        // One receive() is one request, so the callback asks again until completion is reported.
        // The lambda calls itself through the named std::function.
        std::function<void()> next = [&] {
            stream.receive(
                65536, [&](QByteArrayView data, bool isComplete, const std::optional<QString>&) {
                    largest = std::max(largest, data.size());
                    got += data.toByteArray();
                    complete = isComplete;
                    if (!isComplete)
                        next();
                });
        };
        next();
        QTRY_COMPARE(got.size(), sent.size());
        QVERIFY(largest <= 65536);
        // The last callback has already asked for more, so a receive is still outstanding; closing
        // the peer ends it with isComplete set.
        peer.close();
        QTRY_VERIFY(complete);
    }

    void sendToGonePeerReportsTheError()
    {
        TempHome home;
        const QString path = home.path() + QStringLiteral("/s.sock");
        auto peer = std::make_unique<Peer>(path);
        LocalStream stream(path);
        stream.start();
        QTRY_COMPARE(stream.state(), State::ready);
        QVERIFY(peer->accept());
        peer.reset();
        std::optional<QString> error;
        bool done = false;
        // The first write may still land in the socket buffer; a later one cannot.
        std::function<void()> again = [&] {
            // Each send that succeeds starts another, so the loop ends at the first error, however
            // many writes the socket buffer takes.
            stream.send("{\"command\":\"reload\"}\n", [&](const std::optional<QString>& e) {
                if (e) {
                    error = e;
                    done = true;
                } else {
                    again();
                }
            });
        };
        again();
        QTRY_VERIFY(done);
        QCOMPARE(*error, QString::fromLocal8Bit(std::strerror(EPIPE)));
        QCOMPARE(stream.state(), State::ready); // a failed send closes nothing by itself
    }

    void fullBacklogIsWaiting()
    {
        TempHome home;
        const QString path = home.path() + QStringLiteral("/s.sock");
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = addressOf(path);
        QVERIFY(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) ==
                0);
        // Nobody accepts here, so a connection stays in the queue. With a backlog of 0 the first
        // stream takes the room there is; it must be ready before the second starts, or either
        // could get the place.
        QVERIFY(::listen(listener, 0) == 0);
        LocalStream first(path);
        LocalStream second(path);
        Recorder recorder;
        recorder.attach(second);
        first.start();
        QTRY_COMPARE(first.state(), State::ready);
        second.start();
        QTRY_COMPARE(recorder.states, QList<State>{State::waiting});
        ::close(listener);
    }

    void staleFileFails()
    {
        TempHome home;
        const QString path = home.path() + QStringLiteral("/s.sock");
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = addressOf(path);
        // Closing a bound socket leaves its file behind. The path then exists with nobody
        // listening, which gives ECONNREFUSED, where a missing file would give ENOENT.
        QVERIFY(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0);
        ::close(fd);
        LocalStream stream(path);
        Recorder recorder;
        recorder.attach(stream);
        stream.start();
        QTRY_COMPARE(recorder.states, QList<State>{State::failed});
        QCOMPARE(recorder.errors.first(), QString::fromLocal8Bit(std::strerror(ECONNREFUSED)));
    }

    // Bound, not listening: refused on every attempt until it listens.
    void refusedIsRetriedOnTheClock_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addRow("gives up after the last retry") << QStringLiteral("wait");
        QTest::addRow("cancelled while waiting") << QStringLiteral("cancel");
    }

    void refusedIsRetriedOnTheClock()
    {
        QFETCH(QString, then);
        using namespace std::chrono_literals;
        TempHome home;
        ManualClock clock;
        const QString path = home.path() + QStringLiteral("/s.sock");
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = addressOf(path);
        QVERIFY(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0);
        LocalStream stream(path);
        Recorder recorder;
        recorder.attach(stream);
        // At most two retries, with a doubled wait: one attempt at once, one after 1 ms, the last
        // 2 ms after that.
        stream.retryRefused(clock, 1ms, 2);
        stream.start();
        QTRY_COMPARE(clock.pendingCount(), 1);
        // Runs the first retry, which is refused before advance() returns: the check below does
        // not wait, yet finds the next timer set.
        clock.advance(1ms);
        QCOMPARE(clock.pendingCount(), 1); // the second and last retry, 2 ms later
        QVERIFY(recorder.states.isEmpty());
        if (then == u"cancel")
            stream.cancel();
        // In the "wait" row this runs the last attempt and the stream fails. In the "cancel" row
        // the retry falls due after cancel() and must not change the outcome.
        clock.advance(2ms);
        const State last = then == u"cancel" ? State::cancelled : State::failed;
        QTRY_COMPARE(recorder.states, QList<State>{last});
        clock.advance(1s);
        QTest::qWait(10);
        QCOMPARE(recorder.states, QList<State>{last});
        ::close(fd);
    }

    void cancelReportsLaterAndDropsRequests()
    {
        TempHome home;
        const QString path = home.path() + QStringLiteral("/s.sock");
        Peer peer(path);
        LocalStream stream(path);
        Recorder recorder;
        recorder.attach(stream);
        bool received = false;
        // Asked for before start(), so cancel() finds a request to drop.
        stream.receive(
            16, [&](QByteArrayView, bool, const std::optional<QString>&) { received = true; });
        stream.start();
        stream.cancel(); // before the connection was even attempted
        QVERIFY(recorder.states.isEmpty());
        QTRY_COMPARE(recorder.states, QList<State>{State::cancelled});
        // Gives a late callback or a second state report 20 ms to show up.
        QTest::qWait(20);
        QVERIFY(!received);
        QCOMPARE(recorder.states, QList<State>{State::cancelled}); // never ready afterwards
    }
};

TARVEL_TEST_MAIN(LocalStreamTest)
#include "tst_localstream.moc"
