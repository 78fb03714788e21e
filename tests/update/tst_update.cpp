/*
 * Tests the updater from its parts up to whole sessions. Table-driven cases cover version order,
 * feed parsing, the choice of item and signatures by calling those functions directly. The session
 * tests build a Rig, publish a feed on the loopback server, start a check and then read what the
 * scripted dialogs, the delegate, the log and the download folder recorded. Network steps need the
 * event loop, so they are awaited with QTRY macros, while timeouts and schedules move only when
 * the test advances its clock.
 */
#include "harness/TestMain.h"
#include "UpdateTestKit.h"
#include "harness/TestPlatform.h"
#include "platform/update/Feed.h"
#include "platform/update/Signature.h"
#include "platform/update/StandardUpdaterController.h"
#include "platform/update/Version.h"

#include <QDir>
#include <QSignalSpy>

using namespace tarvel;
using namespace tarvel::test;
using namespace tarvel::update;
using namespace std::chrono_literals;

namespace {

// Answers the controller's questions from plain fields and records its notifications. The
// `finished` count is what most session tests wait on, since it rises once a session has ended,
// whatever the outcome.
struct RecordingDelegate final : UserDriverDelegate {
    bool gentle = false;
    bool showScheduled = true;
    QList<QPair<bool, bool>> presented; // (shown now, user-initiated)
    int finished = 0;

    bool supportsGentleScheduledUpdateReminders() const override { return gentle; }
    bool shouldHandleShowingScheduledUpdate(const FeedItem&, bool) override { return showScheduled; }
    void willHandleShowingUpdate(bool handle, const FeedItem&, const UserUpdateState& state) override
    {
        presented.append({handle, state.userInitiated});
    }
    void willFinishUpdateSession() override { ++finished; }
};

// A controller wired to a loopback feed, a test key and scripted dialogs.
struct Rig {
    // The controller is given the clock, the settings, the dialogs and the delegate from this
    // struct, so it is declared after them: members are destroyed in reverse order, and it must go
    // first.
    TestPlatform t;
    LoopbackServer server;
    TestKeyPair key;
    ScriptedInterface ui;
    RecordingDelegate delegate;
    LogCapture log;
    QByteArray payload = QByteArrayLiteral("#!/bin/sh\necho the new Tarvel\n");
    std::unique_ptr<StandardUpdaterController> controller;

    explicit Rig(const std::function<void(Configuration&)>& adjust = {})
    {
        Configuration c;
        c.feedUrl = server.url(QStringLiteral("/feed.xml"));
        c.publicKey = key.publicKeyBase64();
        c.currentVersion = QStringLiteral("0.1.0");
        c.downloadFolder = t.home.path() + QStringLiteral("/.cache/updates");
        c.clock = &t.clock;
        c.settings = &t.settings;
        // Runs after the defaults are filled in and before the controller is built, so a test can
        // override any setting, as the bad key test does with `publicKey`.
        if (adjust)
            adjust(c);
        controller = std::make_unique<StandardUpdaterController>(c, ui, &delegate);
    }

    // Offers `version` with `payload` at /Tarvel-VERSION.tar.gz, signed with the test key.
    void offer(const QString& version)
    {
        const QString path = QStringLiteral("/Tarvel-%1.tar.gz").arg(version);
        server.serve(path, payload);
        // Replaces the feed as a whole, so a second call leaves only the newer version on offer.
        // The signature covers exactly the bytes served at `path`, which is what lets the download
        // pass.
        server.serve(QStringLiteral("/feed.xml"),
                     feedDocument({{version, server.url(path), key.signBase64(payload)}}),
                     200, "application/rss+xml");
    }

    QStringList downloads() const
    {
        // Lists ordinary visible files only. A folder that was never created gives an empty list
        // too, so an empty result means that nothing was left behind, not that a download was
        // tried.
        return QDir(controller->configuration().downloadFolder).entryList(QDir::Files);
    }
};

} // namespace

// Each slot is one test, and a slot with a `_data` partner runs once for every row of it. Session
// tests make their own Rig, so settings, hits and recorded dialogs do not carry over between rows.
class UpdateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void versionsCompareByNumericComponents_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        // The shorter version is padded with zeros, so 1.2 reads as 1.2.0 and the two are equal.
        QTest::addRow("missing components are zero") << "1.2" << "1.2.0" << 0;
        QTest::addRow("numbers, not text") << "1.10" << "1.9" << 1;
        QTest::addRow("patch level") << "0.1.0" << "0.1.1" << -1;
        QTest::addRow("one component") << "2" << "10" << -1;
        QTest::addRow("longer is newer when the rest is equal") << "1.2.3" << "1.2" << 1;
        QTest::addRow("leading zeros") << "1.02" << "1.2" << 0;
        // In this row and the next three, a part that is not a plain number, an empty one
        // included, puts the whole version below a numeric one: 1.2-beta loses even to 0.0.1. Two
        // such versions count as equal.
        QTest::addRow("letters sort first") << "1.2-beta" << "0.0.1" << -1;
        QTest::addRow("a sign is not a number") << "+1" << "1" << -1;
        QTest::addRow("empty parts") << "1..2" << "1" << -1;
        QTest::addRow("two non-numeric") << "abc" << "" << 0;
    }

    void versionsCompareByNumericComponents()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        // Only the sign matters, so the result is clamped to -1, 0 or 1. Comparing the other way
        // round must give the opposite sign: 1.10 against 1.9 gives 1, and 1.9 against 1.10 gives
        // -1.
        QCOMPARE(std::clamp(compareVersions(a, b), -1, 1), expected);
        QCOMPARE(std::clamp(compareVersions(b, a), -1, 1), -expected);
    }

    void feedReading_data()
    {
        // Parsing checks the form of a signature and not whether it is genuine, so 64 arbitrary
        // bytes serve as a well-formed one.
        const QString sig = QString::fromLatin1(QByteArray(64, 'x').toBase64());
        auto item = [&](const QString& inner) {
            return QStringLiteral("<rss xmlns:tarvel=\"https://tarvel.app/xmlns/update\"><channel>"
                                  "<item>%1</item></channel></rss>")
                .arg(inner)
                .toUtf8();
        };
        auto enclosure = [&](const QString& url, const QString& signature) {
            return QStringLiteral("<enclosure url=\"%1\" length=\"10\" tarvel:edSignature=\"%2\"/>")
                .arg(url, signature);
        };
        // An `error` that is not empty means the whole document must be refused, and the two
        // counts in that row are then not looked at. An empty one means that parsing must succeed
        // with exactly these counts.
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("dropped");
        QTest::addColumn<QString>("error");

        QTest::addRow("two items") << feedDocument({{QStringLiteral("1.1"), QUrl(QStringLiteral("https://e.org/a")), sig},
                                                   {QStringLiteral("1.2"), QUrl(QStringLiteral("https://e.org/b")), sig}})
                                   << 2 << 0 << QString();
        QTest::addRow("version on the enclosure")
            << item(QStringLiteral("<enclosure url=\"https://e.org/a\" tarvel:version=\"2.0\" "
                                   "tarvel:edSignature=\"%1\"/>").arg(sig))
            << 1 << 0 << QString();
        QTest::addRow("not XML") << QByteArray("this is not a feed") << 0 << 0 << QStringLiteral("Start tag expected. (line 1, column 1)");
        QTest::addRow("empty") << QByteArray() << 0 << 0 << QStringLiteral("Premature end of document");
        QTest::addRow("an HTML error page") << QByteArray("<html><body>502 Bad Gateway</body></html>") << 0 << 0
                                            << QStringLiteral("not an RSS feed");
        QTest::addRow("cut off") << QByteArray("<rss><channel><item><title>Tarvel") << 0 << 0
                                 << QStringLiteral("Premature end of document");
        // From here on the document itself is sound and one detail makes its item unusable. Such
        // an item is dropped and counted, and the feed still parses, so one bad entry does not
        // hide the others.
        QTest::addRow("no signature") << item(QStringLiteral("<tarvel:version>1.2</tarvel:version>") +
                                              enclosure(QStringLiteral("https://e.org/a"), QString()))
                                      << 0 << 1 << QString();
        QTest::addRow("signature of the wrong size")
            << item(QStringLiteral("<tarvel:version>1.2</tarvel:version>") +
                    enclosure(QStringLiteral("https://e.org/a"), QStringLiteral("c2hvcnQ=")))
            << 0 << 1 << QString();
        // The first four characters are replaced rather than added to, so the text keeps its
        // length of 88 and only the characters outside the base64 alphabet can be the reason for
        // dropping it.
        QTest::addRow("signature not base64")
            << item(QStringLiteral("<tarvel:version>1.2</tarvel:version>") +
                    enclosure(QStringLiteral("https://e.org/a"), QStringLiteral("!!!!") + sig.mid(4)))
            << 0 << 1 << QString();
        QTest::addRow("file address") << item(QStringLiteral("<tarvel:version>1.2</tarvel:version>") +
                                              enclosure(QStringLiteral("file:///bin/sh"), sig))
                                      << 0 << 1 << QString();
        // The address and signature are good here, so the version alone causes the drop. It would
        // sort below every numeric version anyway.
        QTest::addRow("no numeric version") << item(QStringLiteral("<tarvel:version>1.2-beta</tarvel:version>") +
                                                    enclosure(QStringLiteral("https://e.org/a"), sig))
                                            << 0 << 1 << QString();
        QTest::addRow("no enclosure") << item(QStringLiteral("<tarvel:version>1.2</tarvel:version>")) << 0 << 1
                                      << QString();
    }

    void feedReading()
    {
        QFETCH(QByteArray, document);
        QFETCH(int, items);
        QFETCH(int, dropped);
        QFETCH(QString, error);
        QString why;
        const std::optional<Feed> feed = parseFeed(document, QUrl(QStringLiteral("https://e.org/feed.xml")), &why);
        if (!error.isEmpty()) {
            QVERIFY(!feed);
            // Looks for a part of the message, because the expected text may be only a fragment of
            // it, such as "not an RSS feed".
            QVERIFY2(why.contains(error), qPrintable(why));
            return;
        }
        QVERIFY2(feed, qPrintable(why));
        QCOMPARE(feed->items.size(), items);
        QCOMPARE(feed->droppedItems.size(), dropped);
        for (const FeedItem& item : feed->items) {
            QCOMPARE(item.signature.size(), 64);
            QVERIFY(isWebUrl(item.enclosureUrl));
        }
    }

    void feedResolvesRelativeAddresses()
    {
        const QString sig = QString::fromLatin1(QByteArray(64, 'x').toBase64());
        // The notes travel in a CDATA section, where entities are not decoded, so &amp; must come
        // out unchanged. The address is relative and resolves against the folder of the feed:
        // files/T.tar.gz beside /up/feed.xml becomes /up/files/T.tar.gz.
        const QByteArray document = feedDocument({{QStringLiteral("1.2"), QUrl(QStringLiteral("files/T.tar.gz")), sig,
                                                   QStringLiteral("<p>New &amp; better</p>"), 1234}});
        const std::optional<Feed> feed = parseFeed(document, QUrl(QStringLiteral("https://e.org/up/feed.xml")), nullptr);
        QVERIFY(feed);
        QCOMPARE(feed->items.size(), 1);
        const FeedItem& item = feed->items.first();
        QCOMPARE(item.enclosureUrl, QUrl(QStringLiteral("https://e.org/up/files/T.tar.gz")));
        QCOMPARE(item.length, 1234);
        QCOMPARE(item.notes, QStringLiteral("<p>New &amp; better</p>"));
        QCOMPARE(item.title, QStringLiteral("Tarvel 1.2"));
    }

    void bestItemChoice_data()
    {
        QTest::addColumn<QStringList>("versions");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("skipped");
        QTest::addColumn<QString>("expected");
        // The newest version stands in the middle, so taking the first or last item would fail,
        // and so would comparing as text, which puts 1.9 above 1.10.
        const QStringList feed{QStringLiteral("1.2"), QStringLiteral("1.10"), QStringLiteral("1.9")};
        QTest::addRow("the newest, by number") << feed << "1.0" << "" << "1.10";
        QTest::addRow("same as running") << feed << "1.10.0" << "" << "";
        QTest::addRow("running a newer one") << feed << "2.0" << "" << "";
        // Skipping the newest version silences the feed: 1.9 is newer than the running 1.0 but
        // must not be offered in place of the skipped 1.10.
        QTest::addRow("newest skipped") << feed << "1.0" << "1.10" << "";
        QTest::addRow("no older one instead of the skipped") << feed << "1.0" << "1.10" << "";
        QTest::addRow("newer than the skipped one") << feed << "1.0" << "1.9" << "1.10";
        QTest::addRow("empty feed") << QStringList() << "1.0" << "" << "";
    }

    void bestItemChoice()
    {
        QFETCH(QStringList, versions);
        QFETCH(QString, current);
        QFETCH(QString, skipped);
        QFETCH(QString, expected);
        QList<FeedItem> items;
        for (const QString& v : versions) {
            FeedItem item;
            item.version = v;
            items.append(item);
        }
        const auto best = bestItem(items, current, skipped.isEmpty() ? std::nullopt : std::optional(skipped));
        // No choice is turned into an empty string, which is how the table writes it.
        QCOMPARE(best ? best->version : QString(), expected);
    }

    void signatures()
    {
        TestKeyPair key;
        TestKeyPair other;
        const QByteArray data = QByteArrayLiteral("release bytes");
        const auto publicKey = PublicKey::fromBase64(key.publicKeyBase64());
        QVERIFY(publicKey);
        // The one case that must pass. Each check after it changes a single thing: an extra byte
        // of data, another key, a signature one byte short, and no signature at all.
        QVERIFY(publicKey->verify(data, key.sign(data)));
        QVERIFY(!publicKey->verify(data + '!', key.sign(data)));
        QVERIFY(!publicKey->verify(data, other.sign(data)));
        QVERIFY(!publicKey->verify(data, key.sign(data).left(63)));
        QVERIFY(!publicKey->verify(data, QByteArray()));
        QVERIFY(!PublicKey::fromBase64(QStringLiteral("not base64 at all!")));
        // Valid base64 of 31 bytes, so only the length, one short of the 32 of an Ed25519 key, can
        // be the reason for refusal.
        QVERIFY(!PublicKey::fromBase64(QString::fromLatin1(QByteArray(31, 'k').toBase64())));
    }

    void userCheckOffersNewerAndOpensVerifiedDownload()
    {
        Rig rig;
        rig.offer(QStringLiteral("1.2.0"));
        QVERIFY(rig.controller->canCheckForUpdates());
        rig.controller->checkForUpdates();
        // The session is open as soon as the check is asked for, before any reply arrives. It
        // stays open while the dialog waits for an answer, so a second check cannot start in
        // between.
        QVERIFY(!rig.controller->canCheckForUpdates());
        QTRY_COMPARE(rig.ui.offers.size(), 1);
        const Offer offer = rig.ui.offers.first();
        QCOMPARE(offer.version, QStringLiteral("1.2.0"));
        QCOMPARE(offer.currentVersion, QStringLiteral("0.1.0"));
        QCOMPARE(offer.notes, QStringLiteral("Fixes and improvements."));
        QVERIFY(!rig.controller->canCheckForUpdates());
        QCOMPARE(rig.delegate.presented, (QList<QPair<bool, bool>>{{true, true}}));

        QVERIFY(rig.ui.answer(Choice::install));
        QTRY_COMPARE(rig.ui.opened.size(), 1);
        // Compares the bytes read at the moment of opening, which shows that the complete payload
        // was on disk by then.
        QCOMPARE(rig.ui.openedContents.first(), rig.payload);
        QCOMPARE(rig.ui.opened.first(), rig.controller->configuration().downloadFolder +
                                            QStringLiteral("/Tarvel-1.2.0.tar.gz"));
        QVERIFY(rig.ui.messages.isEmpty());
        QCOMPARE(rig.delegate.finished, 1);
        QVERIFY(rig.controller->canCheckForUpdates());
    }

    // A skipped version stays hidden from scheduled checks but is offered again when the user
    // asks. The row with 0.1 also relies on missing components being zero, which makes it equal to
    // the running 0.1.0.
    void nothingToOffer_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("skipped");
        QTest::addColumn<bool>("userInitiated");
        QTest::addColumn<bool>("expectOffer");
        QTest::addRow("same version, asked") << "0.1.0" << "" << true << false;
        QTest::addRow("same version, scheduled") << "0.1" << "" << false << false;
        QTest::addRow("older version") << "0.0.9" << "" << true << false;
        QTest::addRow("skipped version, scheduled") << "1.2.0" << "1.2.0" << false << false;
        QTest::addRow("skipped version, asked for") << "1.2.0" << "1.2.0" << true << true;
        QTest::addRow("newer than the skipped, scheduled") << "1.3.0" << "1.2.0" << false << true;
    }

    void nothingToOffer()
    {
        QFETCH(QString, offered);
        QFETCH(QString, skipped);
        QFETCH(bool, userInitiated);
        QFETCH(bool, expectOffer);
        Rig rig;
        rig.offer(offered);
        if (!skipped.isEmpty())
            rig.t.settings.setString(skippedVersionKey(), skipped);
        if (userInitiated)
            rig.controller->checkForUpdates();
        else
            rig.controller->checkForUpdatesInBackground();
        if (expectOffer) {
            QTRY_COMPARE(rig.ui.offers.size(), 1);
            QCOMPARE(rig.ui.offers.first().version, offered);
            // The dialog is left unanswered, so the Rig is torn down with the session still open.
            return;
        }
        // The session must have ended before the lists are checked, since they would also be empty
        // while the feed is still on its way.
        QTRY_COMPARE(rig.delegate.finished, 1);
        QVERIFY(rig.ui.offers.isEmpty());
        if (userInitiated) {
            QCOMPARE(rig.ui.messages.size(), 1);
            QCOMPARE(rig.ui.messages.first().kind, UserInterface::MessageKind::information);
            QCOMPARE(rig.ui.messages.first().title, QStringLiteral("You’re up to date!"));
            QCOMPARE(rig.ui.messages.first().text, QStringLiteral("Tarvel 0.1.0 is the newest version available."));
        } else {
            QVERIFY(rig.ui.messages.isEmpty());
        }
    }

    void skipIsRemembered()
    {
        Rig rig;
        rig.offer(QStringLiteral("1.2.0"));
        // The dialog is answered from inside `showUpdate`, so the session runs to its end without
        // a further step from the test.
        rig.ui.autoAnswer = Choice::skip;
        rig.controller->checkForUpdatesInBackground();
        QTRY_COMPARE(rig.delegate.finished, 1);
        QCOMPARE(rig.t.settings.stringValue(skippedVersionKey()), QStringLiteral("1.2.0"));
        rig.controller->checkForUpdatesInBackground();
        QTRY_COMPARE(rig.delegate.finished, 2);
        // Two feed requests but still one offer: the second check did read the feed and then held
        // back because of the stored version.
        QCOMPARE(rig.ui.offers.size(), 1);
        QCOMPARE(rig.server.hits(QStringLiteral("/feed.xml")), 2);
        QVERIFY(rig.downloads().isEmpty());
    }

    void checkFailures_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::addRow("not XML") << QByteArray("{\"version\": \"1.2\"}") << 200
                                 << QStringLiteral("the update feed is not a valid feed: ");
        QTest::addRow("HTML") << QByteArray("<html><body>Sorry</body></html>") << 200
                              << QStringLiteral("the document is not an RSS feed");
        QTest::addRow("not found") << QByteArray("gone") << 404
                                   << QStringLiteral("the update feed could not be read: ");
        // 2 << 20 is 2097152 bytes, twice the limit of 1048576 named in the message.
        QTest::addRow("too large") << QByteArray(2 << 20, ' ') << 200
                                   << QStringLiteral("larger than 1048576 bytes");
    }

    void checkFailures()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, reason);
        // The same failure is run both ways. It writes one log line in either case, but only a
        // check the user asked for may open a dialog.
        for (const bool userInitiated : {true, false}) {
            Rig rig;
            rig.server.serve(QStringLiteral("/feed.xml"), body, status);
            userInitiated ? rig.controller->checkForUpdates() : rig.controller->checkForUpdatesInBackground();
            QTRY_COMPARE(rig.delegate.finished, 1);
            QVERIFY(rig.ui.offers.isEmpty());
            QVERIFY(rig.controller->canCheckForUpdates());
            QCOMPARE(rig.log.lines.size(), 1);
            QVERIFY2(rig.log.lines.first().startsWith(QStringLiteral("[Tarvel] Update check failed: ")),
                     qPrintable(rig.log.lines.first()));
            QVERIFY2(rig.log.lines.first().contains(reason), qPrintable(rig.log.lines.first()));
            if (!userInitiated) {
                QVERIFY(rig.ui.messages.isEmpty());
                continue;
            }
            QCOMPARE(rig.ui.messages.size(), 1);
            QCOMPARE(rig.ui.messages.first().kind, UserInterface::MessageKind::failure);
            QCOMPARE(rig.ui.messages.first().title, QStringLiteral("Update Error!"));
            QVERIFY(rig.ui.messages.first().text.startsWith(QStringLiteral("Tarvel couldn’t check for updates: ")));
            QVERIFY(rig.ui.messages.first().text.contains(reason));
        }
    }

    void silentServerIsGivenUp()
    {
        Rig rig;
        rig.server.silence(QStringLiteral("/feed.xml"));
        rig.controller->checkForUpdates();
        // Waits for the request to reach the server before the clock moves, so that the time is
        // spent waiting for the reply.
        QTRY_COMPARE(rig.server.hits(QStringLiteral("/feed.xml")), 1);
        rig.t.clock.advance(29s);
        QVERIFY(rig.ui.messages.isEmpty());
        QVERIFY(!rig.controller->canCheckForUpdates());
        // 29 seconds plus this one make the 30 of the limit. The checks that follow do not wait,
        // so giving up has to happen while the clock is being advanced.
        rig.t.clock.advance(1s);
        QCOMPARE(rig.ui.messages.size(), 1);
        QCOMPARE(rig.ui.messages.first().text,
                 QStringLiteral("Tarvel couldn’t check for updates: the update feed could not be read: "
                                "the server did not answer within 30 seconds."));
        QCOMPARE(rig.delegate.finished, 1);
        QVERIFY(rig.controller->canCheckForUpdates());
    }

    void installRefusals_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("reason");
        const QString refused = QStringLiteral("Tarvel 1.2.0 was not installed: the download’s signature does not "
                                               "match Tarvel’s update signing key, so it was discarded.");
        QTest::addRow("signed with another key") << "otherKey" << refused;
        QTest::addRow("altered after signing") << "altered" << refused;
        // The payload is 30 bytes and the feed will say 29. The signature is good in this row, so
        // the size alone must stop the download.
        QTest::addRow("longer than the feed says") << "longer" << QStringLiteral("larger than");
        QTest::addRow("download missing") << "missing" << QStringLiteral("the download failed: ");
        QTest::addRow("download never comes") << "silent" << QStringLiteral("did not answer within 30 seconds");
    }

    void installRefusals()
    {
        QFETCH(QString, what);
        QFETCH(QString, reason);
        Rig rig;
        TestKeyPair other;
        const QString path = QStringLiteral("/Tarvel-1.2.0.tar.gz");
        // Starts from values that would install cleanly, and the branches below spoil one thing
        // according to `what`. For "missing" nothing is served at the path, so the server replies
        // with 404.
        QString signature = rig.key.signBase64(rig.payload);
        qint64 length = 0;
        if (what == u"otherKey")
            signature = other.signBase64(rig.payload);
        // Signing different bytes from the ones served has the same effect as changing the file
        // after it was signed.
        if (what == u"altered")
            signature = rig.key.signBase64(rig.payload + "rm -rf ~\n");
        if (what == u"longer")
            length = rig.payload.size() - 1;
        if (what == u"silent")
            rig.server.silence(path);
        else if (what != u"missing")
            rig.server.serve(path, rig.payload);
        rig.server.serve(QStringLiteral("/feed.xml"),
                         feedDocument({{QStringLiteral("1.2.0"), rig.server.url(path), signature,
                                        QString(), length}}));
        rig.ui.autoAnswer = Choice::install;
        rig.controller->checkForUpdates();
        if (what == u"silent") {
            // The feed is fetched first, so the clock waits until the download itself has been
            // requested. Advancing earlier could run out the limit on the feed instead.
            QTRY_COMPARE(rig.server.hits(path), 1);
            rig.t.clock.advance(30s);
        }
        QTRY_COMPARE(rig.delegate.finished, 1);
        QVERIFY(rig.ui.opened.isEmpty());
        // A refused or failed download must leave no file in the folder, besides never being
        // handed on for opening.
        QVERIFY(rig.downloads().isEmpty());
        QCOMPARE(rig.ui.messages.size(), 1);
        QCOMPARE(rig.ui.messages.first().kind, UserInterface::MessageKind::failure);
        QVERIFY2(rig.ui.messages.first().text.contains(reason), qPrintable(rig.ui.messages.first().text));
        QVERIFY(rig.controller->canCheckForUpdates());
    }

    void scheduleWaitsAnHourThenDaily()
    {
        Rig rig;
        // The offered version equals the running one, so each check ends by itself, with no dialog
        // to answer.
        rig.offer(QStringLiteral("0.1.0"));
        rig.controller->startUpdater();
        rig.t.clock.advance(59min);
        // A request that should not happen cannot be waited for, so the event loop gets 20 real
        // milliseconds in which a check started too early would show up as a hit.
        QTest::qWait(20);
        QCOMPARE(rig.server.hits(QStringLiteral("/feed.xml")), 0);
        rig.t.clock.advance(1min);
        QTRY_COMPARE(rig.server.hits(QStringLiteral("/feed.xml")), 1);
        // The first session has to be over before the clock moves on by a day, or the next check
        // could meet one still open.
        QTRY_COMPARE(rig.delegate.finished, 1);
        rig.t.clock.advance(23h + 59min);
        QTest::qWait(20);
        QCOMPARE(rig.server.hits(QStringLiteral("/feed.xml")), 1);
        rig.t.clock.advance(1min);
        QTRY_COMPARE(rig.server.hits(QStringLiteral("/feed.xml")), 2);
        QTRY_COMPARE(rig.delegate.finished, 2);
        QVERIFY(rig.ui.messages.isEmpty());
    }

    void badKeyFailsEveryCheck()
    {
        Rig rig([](Configuration& c) { c.publicKey = QStringLiteral("c2hvcnQ="); });
        rig.offer(QStringLiteral("1.2.0"));
        rig.controller->checkForUpdates();
        // Compared without waiting: the check must fail within the call itself, before the feed is
        // requested, which the zero hits confirm.
        QCOMPARE(rig.delegate.finished, 1);
        QCOMPARE(rig.server.hits(QStringLiteral("/feed.xml")), 0);
        QCOMPARE(rig.ui.messages.size(), 1);
        QVERIFY(rig.ui.messages.first().text.contains(QStringLiteral("not a base64 Ed25519 public key")));
    }
};

// The .moc file is included below because the class with Q_OBJECT is defined in a .cpp file, and
// its meta-object code needs to see that definition.
TARVEL_TEST_MAIN(UpdateTest)
#include "tst_update.moc"
