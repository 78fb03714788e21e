/*
 * Checks the updater against a loopback feed and a clock that the test moves, then within start-up
 * and in the running program. Official fills the bundle before an Updater is built on its
 * platform, and offer() publishes one version. Advancing the clock starts the scheduled check,
 * while check() acts as the user's. Replies come through the event loop, so results that need the
 * network are awaited with QTRY, and results that must be immediate are compared directly.
 * ScriptedInterface answers offers in code; FocusedQtInterface goes through the real dialog.
 */
#include "harness/TestMain.h"
#include "UpdateTestKit.h"
#include "app/AppDelegate.h"
#include "app/Updater.h"
#include "harness/Program.h"
#include "harness/TestPlatform.h"
#include "platform/update/QtUserInterface.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

using namespace tarvel;
using namespace tarvel::test;
using namespace std::chrono_literals;

namespace {

const QString updatesOff = QStringLiteral("[Tarvel] Updates off: TarvelFeedURL or TarvelEdPublicKey is empty");

// A bundle that names a loopback feed offering one version, signed with a key made here.
struct Official {
    TestPlatform t;
    LoopbackServer server;
    TestKeyPair key;
    // Captures from before the Updater is built, so a line logged during its construction is seen
    // too.
    LogCapture log;
    QByteArray payload = QByteArrayLiteral("new Tarvel\n");

    Official()
    {
        t.bundle.info.insert(QStringLiteral("CFBundleShortVersionString"), QStringLiteral("0.1.0"));
        t.bundle.info.insert(Updater::feedUrlKey, server.url(QStringLiteral("/feed.xml")).toString());
        t.bundle.info.insert(Updater::publicKeyKey, key.publicKeyBase64());
    }

    // The same payload is served and signed, so the signature in the feed matches the archive.
    // offer("1.2.0") serves /Tarvel-1.2.0.tar.gz and a feed with that single entry; offering
    // 0.1.0, the bundle's own version, gives a feed with nothing newer.
    void offer(const QString& version)
    {
        const QString path = QStringLiteral("/Tarvel-%1.tar.gz").arg(version);
        server.serve(path, payload);
        server.serve(QStringLiteral("/feed.xml"),
                     feedDocument({{version, server.url(path), key.signBase64(payload)}}));
    }

    int feedRequests() const { return server.hits(QStringLiteral("/feed.xml")); }
};

// The Qt dialogs, with the focus the test chooses.
class FocusedQtInterface final : public update::QtUserInterface {
public:
    bool applicationInFocus() const override { return inFocus; }
    // Records the path instead of opening it, which lets a test follow an install to its last
    // step.
    bool openVerifiedUpdate(const QString& path) override
    {
        opened.append(path);
        return true;
    }
    bool inFocus = true;
    QStringList opened;
};

// Visibility is part of the match because a closed dialog can still be a top-level widget. The
// null result is how the tests tell that no dialog is open.
QDialog* updateDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1StringView(update::updateDialogName) && w->isVisible())
            return qobject_cast<QDialog*>(w);
    return nullptr;
}

} // namespace

class UpdaterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void updatesOffWithoutBothSettings_data()
    {
        QTest::addColumn<QVariant>("feed");
        QTest::addColumn<QVariant>("key");
        // An invalid QVariant means the key is left out of the bundle. QVariant(QString()) is
        // valid, so it is inserted and tests a key that is present but empty.
        const QVariant none;
        const QVariant feed = QStringLiteral("https://example.org/feed.xml");
        const QVariant key = QString::fromLatin1(QByteArray(32, 'k').toBase64());
        QTest::addRow("neither (a development build)") << none << none;
        QTest::addRow("no feed") << none << key;
        QTest::addRow("empty feed") << QVariant(QString()) << key;
        QTest::addRow("feed not text") << QVariant(7) << key;
        QTest::addRow("no key") << feed << none;
        QTest::addRow("empty key") << feed << QVariant(QString());
        QTest::addRow("key not text") << feed << QVariant(true);
    }

    void updatesOffWithoutBothSettings()
    {
        QFETCH(QVariant, feed);
        QFETCH(QVariant, key);
        TestPlatform t;
        if (feed.isValid())
            t.bundle.info.insert(Updater::feedUrlKey, feed);
        if (key.isValid())
            t.bundle.info.insert(Updater::publicKeyKey, key);
        ScriptedInterface ui;
        LogCapture log;
        Updater updater(t.platform(), &ui);
        // Exactly one line, logged by the constructor; the size check at the end shows that
        // neither check() nor two days of clock time adds another.
        QCOMPARE(log.lines, QStringList{updatesOff});
        QVERIFY(!updater.controller);
        QVERIFY(!updater.updateAvailable);
        QVERIFY(!updater.canCheck());
        updater.check();
        t.clock.advance(48h);
        QVERIFY(ui.offers.isEmpty());
        QVERIFY(ui.messages.isEmpty());
        // Nothing was ever scheduled, so the clock had nothing to run during those 48 hours.
        QCOMPARE(t.clock.pendingCount(), 0);
        QCOMPARE(log.lines.size(), 1);
    }

    void scheduledUpdateOutOfFocusWaitsForTheMenu()
    {
        Official o;
        o.offer(QStringLiteral("1.2.0"));
        ScriptedInterface ui;
        ui.inFocus = false;
        Updater updater(o.t.platform(), &ui);
        QVERIFY(updater.controller);
        QVERIFY(o.log.lines.isEmpty());
        // One hour is enough to make the scheduled check due.
        o.t.clock.advance(1h);
        QTRY_VERIFY(updater.updateAvailable);
        QVERIFY(ui.offers.isEmpty());
        QVERIFY(ui.messages.isEmpty());
        QVERIFY(updater.canCheck());

        // The menu's "Update Available…" runs the user's check, which shows the waiting update.
        updater.check();
        // Compared without waiting: the update was already found, so check() shows it before
        // returning, and the feed count below stays at 1.
        QCOMPARE(ui.offers.size(), 1);
        QCOMPARE(ui.offers.first().version, QStringLiteral("1.2.0"));
        QCOMPARE(o.feedRequests(), 1);
        // The flag stays up while the offer is open and canCheck() is false; answering turns both
        // round.
        QVERIFY(updater.updateAvailable);
        QVERIFY(!updater.canCheck());
        QVERIFY(ui.answer(update::Choice::remindLater));
        QVERIFY(!updater.updateAvailable);
        QVERIFY(updater.canCheck());
    }

    void scheduledUpdateInFocusIsShown_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addRow("install") << int(update::Choice::install);
        QTest::addRow("remind me later") << int(update::Choice::remindLater);
        QTest::addRow("skip") << int(update::Choice::skip);
    }

    void scheduledUpdateInFocusIsShown()
    {
        QFETCH(int, choice);
        Official o;
        o.offer(QStringLiteral("1.2.0"));
        ScriptedInterface ui;
        Updater updater(o.t.platform(), &ui);
        o.t.clock.advance(1h);
        QTRY_COMPARE(ui.offers.size(), 1);
        QVERIFY(updater.updateAvailable);
        QVERIFY(ui.answer(update::Choice(choice)));
        // Install is the one choice that does not end the cycle at once: the flag drops after the
        // download has been opened. The other two drop it inside answer().
        if (update::Choice(choice) == update::Choice::install) {
            QVERIFY(updater.updateAvailable); // the cycle goes on while the download runs
            QTRY_COMPARE(ui.opened.size(), 1);
            QCOMPARE(ui.openedContents.first(), o.payload);
        }
        QVERIFY(!updater.updateAvailable);
        // Only skipping stores a version; after installing or postponing, the setting is still
        // absent.
        QCOMPARE(o.t.settings.stringValue(QStringLiteral("skippedVersion")).has_value(),
                 update::Choice(choice) == update::Choice::skip);
    }

    void userCheckLeavesTheFlagAlone()
    {
        Official o;
        o.offer(QStringLiteral("1.2.0"));
        ScriptedInterface ui;
        Updater updater(o.t.platform(), &ui);
        updater.check();
        // False as soon as check() returns, before the feed has answered, so a second check cannot
        // be started meanwhile.
        QVERIFY(!updater.canCheck());
        QTRY_COMPARE(ui.offers.size(), 1);
        // The flag belongs to scheduled finds. The user's own check already puts the offer on
        // screen, so it stays false before and after the answer.
        QVERIFY(!updater.updateAvailable);
        QVERIFY(ui.answer(update::Choice::skip));
        QVERIFY(!updater.updateAvailable);
        QVERIFY(updater.canCheck());
    }

    void scheduledCheckFindingNothingStaysQuiet()
    {
        Official o;
        o.offer(QStringLiteral("0.1.0"));
        ScriptedInterface ui;
        ui.inFocus = false;
        Updater updater(o.t.platform(), &ui);
        o.t.clock.advance(1h);
        // The request is awaited first, so canCheck() is not read before the check has reached the
        // server.
        QTRY_COMPARE(o.feedRequests(), 1);
        QTRY_VERIFY(updater.canCheck());
        QVERIFY(!updater.updateAvailable);
        QVERIFY(ui.offers.isEmpty());
        QVERIFY(ui.messages.isEmpty());
    }

    void userCheckShowsTheDialog()
    {
        Official o;
        o.offer(QStringLiteral("1.2.0"));
        FocusedQtInterface ui;
        Updater updater(o.t.platform(), &ui);
        updater.check();
        QTRY_VERIFY(updateDialog());
        QDialog* dialog = updateDialog();
        const auto* summary = dialog->findChild<QLabel*>(QStringLiteral("summary"));
        QVERIFY(summary);
        QCOMPARE(summary->text(), QStringLiteral("Tarvel 1.2.0 is now available—you have 0.1.0. "
                                                 "Would you like to download it now?"));
        qInfo("dialog: %s", qPrintable(summary->text()));
        QStringList buttons;
        for (const QPushButton* b : dialog->findChildren<QPushButton*>())
            buttons.append(b->text());
        // Sorted so that the comparison does not depend on the order in which the dialog creates
        // its buttons.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{QStringLiteral("Install Update"), QStringLiteral("Remind Me Later"),
                                       QStringLiteral("Skip This Version")}));
        QVERIFY(!updater.updateAvailable);

        QTest::mouseClick(dialog->findChild<QPushButton*>(QLatin1StringView(update::installButtonName)),
                          Qt::LeftButton);
        QTRY_COMPARE(ui.opened.size(), 1);
        QTRY_VERIFY(!updateDialog());
        QVERIFY(updater.canCheck());
    }

    void scheduledCheckOutOfFocusShowsNoDialog()
    {
        Official o;
        o.offer(QStringLiteral("1.2.0"));
        FocusedQtInterface ui;
        ui.inFocus = false;
        Updater updater(o.t.platform(), &ui);
        o.t.clock.advance(1h);
        QTRY_VERIFY(updater.updateAvailable);
        // An absence cannot be awaited, so real time is given for a dialog that might come late.
        QTest::qWait(50);
        QVERIFY(!updateDialog());
        qInfo("updateAvailable is true and no dialog is open: the menu offers \"Update Available…\"");

        // Closing the dialog without choosing still ends the cycle.
        updater.check();
        // The dialog is up when check() returns, since the waiting update needs no new request.
        QVERIFY(updateDialog());
        updateDialog()->close();
        QVERIFY(!updater.updateAvailable);
        QVERIFY(!o.t.settings.stringValue(QStringLiteral("skippedVersion")));
    }

    void startUpBuildsTheUpdaterFourth()
    {
        TestPlatform t;
        LogCapture log;
        AppDelegate delegate(t.platform());
        // The constructor builds no updater; launching does.
        QVERIFY(!delegate.updater);
        delegate.applicationDidFinishLaunching();
        QVERIFY(delegate.patcher);
        QVERIFY(delegate.updater);
        // The plain test bundle has neither setting, so the updater exists without a controller.
        QVERIFY(!delegate.updater->controller);
        // Tested with contains() because other parts of start-up may log as well.
        QVERIFY(log.lines.contains(updatesOff));
    }

    void developmentBuildLogsUpdatesOff()
    {
        TempHome home;
        Program program;
        program.start();
        QVERIFY2(program.waitForLog(updatesOff), qPrintable(program.errorOutput()));
        // The log line has been seen by now, so the program is told to end after start-up got that
        // far, and must exit with 0.
        QCOMPARE(program.terminate(), 0);
    }
};

// Q_OBJECT stands in a .cpp file here, so the generated moc source has to be included after the
// class.
TARVEL_GUI_TEST_MAIN(UpdaterTest)
#include "tst_updater.moc"
