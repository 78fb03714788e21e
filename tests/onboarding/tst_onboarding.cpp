// The alerts after launch, answered by script, over real installs in a temporary home. The
// program reruns itself as the user nobody when started as root, so that a folder without
// write permission really refuses the patch.
#include "harness/QobuzFixture.h"
#include "harness/TestMain.h"
#include "harness/TestPlatform.h"
#include "harness/Unprivileged.h"
#include "onboarding/Onboarding.h"
#include "patcher/Patcher.h"

#include <sys/stat.h>

using namespace tarvel;
using namespace tarvel::test;
using Style = Alert::Style;

namespace {

// Written out in full, so a change of the wording in the program fails the tests. The permission
// texts below are taken from permissionTexts() instead.
const QString allSet =
    QStringLiteral("You\u2019re all set. Tarvel is in the menubar, showing the current track.");
const QString turnOnFirst = permissionTexts().turnOnText;
const QString turnOnRetry = permissionTexts().retryText;
const QString turnOnMessage = permissionTexts().turnOnMessage;
const QStringList permissionButtons = {permissionTexts().openButton, QStringLiteral("Later")};
const QStringList tryAgainButtons = {QStringLiteral("Try Again"), QStringLiteral("Later")};
const QStringList restartButtons = {QStringLiteral("Restart Now"), QStringLiteral("Later")};
const QString releaseID = QStringLiteral("com.qobuz.desktop");
const QString betaID = QStringLiteral("com.qobuz.desktop.beta");

// What the patcher finds when it first looks at the machine. The names give the outcome each
// layout leads to; prepare turns them into installs, pages and running apps.
enum class Setup {
    noInstall,
    permission,
    failure,
    twoFailures,
    pending,
    twoPending,
    failureAndPending,
    allFine
};

// Creating, renaming or deleting a file needs write permission on its folder, so the folders are
// switched and the files left alone. With 0555 the read and search bits stay, so the page can
// still be found and read while changes in these folders are refused.
void setWritable(const QobuzApp& app, bool writable)
{
    const mode_t mode = writable ? 0755 : 0555;
    for (const QString& dir : QStringList{app.url, app.url + QStringLiteral("/Contents"),
                                          app.url + QStringLiteral("/Contents/Resources"),
                                          app.url + QStringLiteral("/Contents/Resources/app")})
        ::chmod(QFile::encodeName(dir).constData(), mode);
}

// Leaves name and bundle ID at their defaults, which the tests expect to be "Qobuz" and releaseID.
QobuzApp release(const TestPlatform& t, const QString& page = samplePage())
{
    return makeInstall({.folder = t.home.applications(), .page = page});
}

// Goes into the same folder as the release, with a name and an ID of its own, so that alert texts
// and restart lists can tell the two apart.
QobuzApp beta(const TestPlatform& t, const QString& page = samplePage())
{
    return makeInstall({.folder = t.home.applications(),
                        .name = QStringLiteral("Qobuz Beta"),
                        .bundleID = betaID,
                        .page = page});
}

// An app that is running while its install is patched needs a restart to load the patch. This
// entry is what turns an otherwise fine install into a pending one.
void markRunning(TestPlatform& t, const QString& id)
{
    t.running.running[id] = {RunningApp{4242, id}};
}

/// Lays out the installs for `setup`; the patcher then meets them at its first refresh.
void prepare(TestPlatform& t, Setup setup)
{
    // Readable as text but without a place for the patch, so patching fails with noPlaceReason.
    const QString noAnchor = QStringLiteral("<html><head></head></html>\n");
    switch (setup) {
    case Setup::noInstall:
        break;
    case Setup::permission:
        // The page itself is fine; only the folders refuse, which makes the outcome a missing
        // permission and not a failure.
        setWritable(release(t), false);
        break;
    case Setup::failure:
        release(t, noAnchor);
        break;
    case Setup::twoFailures: {
        release(t, noAnchor);
        const QobuzApp app = beta(t);
        // The byte 0xFF never occurs in UTF-8. The beta therefore fails for another reason than
        // the release, and the alert has to name both.
        writeBytes(pagePath(app), QByteArrayLiteral("<html>\xff</html>"));
        break;
    }
    case Setup::pending:
        release(t);
        markRunning(t, releaseID);
        break;
    case Setup::twoPending:
        release(t);
        beta(t);
        markRunning(t, releaseID);
        markRunning(t, betaID);
        break;
    // Only the release is running, so the beta's failure and the release's pending restart stand
    // side by side.
    case Setup::failureAndPending:
        release(t);
        beta(t, noAnchor);
        markRunning(t, releaseID);
        break;
    case Setup::allFine:
        release(t);
        break;
    }
}

// Patcher and onboarding over one test platform, with a restart callback that only notes the
// bundle ID. The patcher already looks at the installs while it is built, so prepare must come
// first. The members are built in the order declared: the patcher and the list exist before the
// onboarding that uses them. The callback holds `this`, so a Flow must stay where it was made.
struct Flow
{
    explicit Flow(TestPlatform& platform)
        : t(platform), patcher(t.platform()),
          onboarding(patcher, t.platform(),
                     [this](const QobuzApp& app) { restarted.append(app.bundleID); })
    {
    }
    TestPlatform& t;
    Patcher patcher;
    QStringList restarted;
    Onboarding onboarding;
};

// A failed QCOMPARE returns from this helper only. The test is marked as failed, but the calling
// function goes on to its next line.
void compareAlert(const Alert& actual, const QString& message, const QString& informative,
                  const QStringList& buttons, Style style = Style::informational)
{
    QCOMPARE(actual.messageText, message);
    QCOMPARE(actual.informativeText, informative);
    QCOMPARE(actual.buttons, buttons);
    QCOMPARE(actual.style, style);
}

} // namespace

Q_DECLARE_METATYPE(Setup)

class OnboardingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // As root the read-only folders would still accept the patch, and the permission cases would
    // prove nothing. A failure here makes QTest skip the test functions of the class.
    void initTestCase() { QVERIFY2(::geteuid() != 0, "refused writes need an unprivileged user"); }

    // Which alert follows which outcome, and what it says.
    void firstAlert_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<bool>("firstLaunch");
        QTest::addColumn<QString>("message"); // empty: no alert at all
        QTest::addColumn<QString>("informative");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<bool>("warning");

        // First launches share this title, whatever the outcome; the outcome shows in the text
        // after the welcome.
        const QString welcomeTitle = QStringLiteral("Welcome to Tarvel");
        const QString failure = QStringLiteral("Tarvel couldn\u2019t set up Qobuz (") +
                                noPlaceReason + QStringLiteral(").");
        QTest::addRow("first launch, permission missing")
            << Setup::permission << true << welcomeTitle
            << Onboarding::welcomeText + Onboarding::permissionText << permissionButtons << false;
        // The same outcome as in the row above, but without the welcome: the alert gets its own
        // title, and the permission text stands alone.
        QTest::addRow("later launch, permission missing")
            << Setup::permission << false
            << QStringLiteral("Tarvel needs permission to modify Qobuz")
            << Onboarding::permissionText << permissionButtons << false;
        // An empty button list stands for an alert with just its default button, which the test
        // answers with OK.
        QTest::addRow("first launch, no install")
            << Setup::noInstall << true << welcomeTitle
            << Onboarding::welcomeText +
                   QStringLiteral("Tarvel can\u2019t find the Qobuz app. Install it from "
                                  "https://www.qobuz.com and Tarvel will set it up automatically.")
            << QStringList{} << true;
        QTest::addRow("first launch, one failure")
            << Setup::failure << true << welcomeTitle << Onboarding::welcomeText + failure
            << QStringList{} << true;
        // Each install carries its own reason in brackets, and "or" joins them.
        QTest::addRow("first launch, two failures")
            << Setup::twoFailures << true << welcomeTitle
            << Onboarding::welcomeText + QStringLiteral("Tarvel couldn\u2019t set up Qobuz (") +
                   noPlaceReason +
                   QStringLiteral(") or Qobuz Beta (app.html is not valid UTF-8 text).")
            << QStringList{} << true;
        QTest::addRow("first launch, one pending")
            << Setup::pending << true << welcomeTitle
            << Onboarding::welcomeText + QStringLiteral("Qobuz needs to restart to load Tarvel.")
            << restartButtons << false;
        QTest::addRow("first launch, two pending")
            << Setup::twoPending << true << welcomeTitle
            << Onboarding::welcomeText +
                   QStringLiteral("Qobuz and Qobuz Beta need to restart to load Tarvel.")
            << restartButtons << false;
        // The release still waits for a restart, yet the alert neither mentions it nor offers the
        // restart buttons.
        QTest::addRow("first launch, failure beats pending")
            << Setup::failureAndPending << true << welcomeTitle
            << Onboarding::welcomeText +
                   QStringLiteral("Tarvel couldn\u2019t set up Qobuz Beta (") + noPlaceReason +
                   QStringLiteral(").")
            << QStringList{} << true;
        QTest::addRow("first launch, all set")
            << Setup::allFine << true << welcomeTitle << Onboarding::welcomeText + allSet
            << QStringList{} << false;
        // After the first launch only a missing permission raises an alert. This row and the three
        // below expect silence for the other outcomes.
        QTest::addRow("later launch, all set")
            << Setup::allFine << false << QString() << QString() << QStringList{} << false;
        QTest::addRow("later launch, other failure")
            << Setup::failure << false << QString() << QString() << QStringList{} << false;
        QTest::addRow("later launch, no install")
            << Setup::noInstall << false << QString() << QString() << QStringList{} << false;
        QTest::addRow("later launch, pending")
            << Setup::pending << false << QString() << QString() << QStringList{} << false;
    }

    void firstAlert()
    {
        QFETCH(Setup, setup);
        QFETCH(bool, firstLaunch);
        QFETCH(QString, message);
        QFETCH(QString, informative);
        QFETCH(QStringList, buttons);
        QFETCH(bool, warning);

        TestPlatform t;
        // Must run before Flow is made, because the patcher looks at the installs while it is
        // built.
        prepare(t, setup);
        // The welcome counts as shown once this key is set, so setting it beforehand makes this a
        // later launch.
        if (!firstLaunch)
            t.settings.setBool(Onboarding::didShowWelcomeKey, true);
        Flow flow(t);
        // Picks the last button, which is "Later" wherever there are two. For an empty list the
        // index is -1, out of range, so value() falls back to "OK".
        t.alerts.answer(buttons.value(buttons.size() - 1, QStringLiteral("OK")));
        // The key must be stored before the alert opens. Otherwise an app that ends while the
        // alert is still up would show the welcome again at the next launch.
        bool markedBeforeAlert = false;
        t.alerts.onShow = [&](const Alert&) {
            markedBeforeAlert = t.settings.boolValue(Onboarding::didShowWelcomeKey, false);
        };
        flow.onboarding.start();

        QCOMPARE(t.settings.values.value(Onboarding::didShowWelcomeKey), QJsonValue(true));
        // The answer queued above stays unused in these rows, and there is no alert to compare.
        if (message.isEmpty()) {
            QCOMPARE(t.alerts.shown.size(), 0);
            return;
        }
        QCOMPARE(t.alerts.shown.size(), 1);
        QVERIFY(markedBeforeAlert);
        compareAlert(t.alerts.shown.at(0), message, informative, buttons,
                     warning ? Style::warning : Style::informational);
        QCOMPARE(t.alerts.problems, QStringList{});
        QCOMPARE(flow.restarted, QStringList{}); // "Later" or the default button restart nothing
        QCOMPARE(t.urls.opened.size(), 0);
    }

    void restartOffer_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("restarted");
        QTest::addRow("restart now, one")
            << Setup::pending << QStringLiteral("Restart Now") << QStringList{releaseID};
        // The order is part of the check: the release restarts before the beta.
        QTest::addRow("restart now, two in order")
            << Setup::twoPending << QStringLiteral("Restart Now") << QStringList{releaseID, betaID};
        QTest::addRow("later") << Setup::twoPending << QStringLiteral("Later") << QStringList{};
        // One app is pending here, but the alert reports the failure, so closing it restarts
        // nothing.
        QTest::addRow("failure and pending: OK")
            << Setup::failureAndPending << QStringLiteral("OK") << QStringList{};
        QTest::addRow("all set: OK") << Setup::allFine << QStringLiteral("OK") << QStringList{};
    }

    void restartOffer()
    {
        QFETCH(Setup, setup);
        QFETCH(QString, answer);
        QFETCH(QStringList, restarted);
        TestPlatform t;
        prepare(t, setup);
        Flow flow(t);
        t.alerts.answer(answer);
        // The settings are still empty, so every row runs as a first launch. That is why even the
        // row where all is set shows an alert.
        flow.onboarding.start();
        QCOMPARE(t.alerts.shown.size(), 1);
        QCOMPARE(t.alerts.problems, QStringList{});
        QCOMPARE(flow.restarted, restarted);
    }

    void welcomeOnlyOnceAfterLater()
    {
        TestPlatform t;
        prepare(t, Setup::permission);
        {
            // The block ends the first Flow before the second is made. Only the TestPlatform lives
            // on, with its settings and installs, as the disk would between two launches.
            Flow flow(t);
            t.alerts.answer(QStringLiteral("Later"));
            flow.onboarding.start();
        }
        Flow second(t);
        t.alerts.answer(QStringLiteral("Later"));
        second.onboarding.start();
        QCOMPARE(t.alerts.shown.size(), 2);
        QCOMPARE(t.alerts.shown.at(0).messageText, QStringLiteral("Welcome to Tarvel"));
        QCOMPARE(t.alerts.shown.at(1).messageText,
                 QStringLiteral("Tarvel needs permission to modify Qobuz"));
    }

    void openSettingsThenLater()
    {
        TestPlatform t;
        prepare(t, Setup::permission);
        Flow flow(t);
        // Answers are used up in the order they are queued: this one is for the welcome, the next
        // for the alert that follows the opening of the settings.
        t.alerts.answer(permissionTexts().openButton);
        t.alerts.answer(QStringLiteral("Later"));
        flow.onboarding.start();
        QCOMPARE(t.alerts.problems, QStringList{});
        QCOMPARE(t.alerts.shown.size(), 2);
        compareAlert(t.alerts.shown.at(1), turnOnMessage, turnOnFirst, tryAgainButtons);
        QCOMPARE(t.urls.opened.size(), 1);
        QCOMPARE(t.urls.opened.at(0).address,
                 QStringLiteral(
                     "x-apple.systempreferences:com.apple.preference.security?Privacy_AppBundles"));
        // The install's folder goes along with the address. It is the same path that the alert
        // names when opening fails.
        QCOMPARE(t.urls.opened.at(0).subjects, QStringList{flow.patcher.apps.at(0).url});
    }

    // Without anything to open folders with, the alert after says so and names the folder.
    void openFailsThenTryAgain()
    {
        TestPlatform t;
        prepare(t, Setup::permission);
        t.urls.succeeds = false;
        Flow flow(t);
        t.alerts.answer(permissionTexts().openButton);
        t.alerts.answer(QStringLiteral("Try Again"));
        t.alerts.answer(QStringLiteral("Later"));
        flow.onboarding.start();
        QCOMPARE(t.alerts.problems, QStringList{});
        QCOMPARE(t.alerts.shown.size(), 3);
        // The note about the failed opening comes before the usual first text, and only here: the
        // alert after Try Again has the plain retry text.
        compareAlert(t.alerts.shown.at(1), turnOnMessage,
                     QStringLiteral("Tarvel couldn\u2019t open ") + flow.patcher.apps.at(0).url +
                         QStringLiteral(". Open it yourself. ") + turnOnFirst,
                     tryAgainButtons);
        compareAlert(t.alerts.shown.at(2), turnOnMessage, turnOnRetry, tryAgainButtons);
    }

    // Try Again while the permission is still missing comes back with the retry text; once
    // the user has fixed it, the result follows without the welcome.
    void tryAgainLoop_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("resultText");
        QTest::addColumn<QStringList>("resultButtons");
        QTest::addRow("all set") << false << allSet << QStringList{};
        QTest::addRow("restart offer")
            << true << QStringLiteral("Qobuz needs to restart to load Tarvel.") << restartButtons;
    }

    void tryAgainLoop()
    {
        QFETCH(bool, running);
        QFETCH(QString, resultText);
        QFETCH(QStringList, resultButtons);
        TestPlatform t;
        const QobuzApp app = release(t);
        // The folders are closed before Flow exists, so the patcher's first attempt is already
        // refused. The check after Flow confirms this before any alert is answered.
        setWritable(app, false);
        if (running)
            markRunning(t, releaseID);
        Flow flow(t);
        QCOMPARE(flow.patcher.appsNeedingPermission(), QList<QobuzApp>{app});

        // Five answers for five alerts: the welcome, three times the alert about turning the
        // permission on, and the result.
        t.alerts.answer(permissionTexts().openButton);
        t.alerts.answer(QStringLiteral("Try Again")); // still refused
        t.alerts.answer(QStringLiteral("Try Again")); // still refused
        t.alerts.answer(QStringLiteral("Try Again")); // the user has turned it on
        // The result has no buttons of its own when all is set, so OK closes it; with the app
        // running it offers the restart, which is taken.
        t.alerts.answer(resultButtons.isEmpty() ? QStringLiteral("OK")
                                                : QStringLiteral("Restart Now"));
        int turnOnAlerts = 0;
        // Plays the user who fixes the permission while an alert is open. The welcome has another
        // message and is not counted. The counter stands at 1 and 2 for the alerts whose Try Again
        // is still refused; at 3 the folders are opened before the answer takes effect, so that
        // Try Again succeeds.
        t.alerts.onShow = [&](const Alert& alert) {
            if (alert.messageText == turnOnMessage && ++turnOnAlerts == 3)
                setWritable(app, true);
        };
        flow.onboarding.start();

        QCOMPARE(t.alerts.problems, QStringList{});
        QCOMPARE(t.alerts.shown.size(), 5);
        compareAlert(t.alerts.shown.at(1), turnOnMessage, turnOnFirst, tryAgainButtons);
        compareAlert(t.alerts.shown.at(2), turnOnMessage, turnOnRetry, tryAgainButtons);
        compareAlert(t.alerts.shown.at(3), turnOnMessage, turnOnRetry, tryAgainButtons);
        // The title is neither the welcome nor the permission message, and the text is the outcome
        // alone, without the welcome in front.
        compareAlert(t.alerts.shown.at(4), QStringLiteral("Tarvel is set up"), resultText,
                     resultButtons);
        // Reads the page from disk, so the alert's claim is checked against the file itself.
        QVERIFY(isPatched(QString::fromUtf8(readBytes(pagePath(app)))));
        QCOMPARE(flow.restarted, running ? QStringList{releaseID} : QStringList{});
    }

    void tryAgainTurnsAutoPatchBackOn()
    {
        TestPlatform t;
        const QobuzApp app = release(t);
        Flow flow(t);
        // Removing the patch also switches autoPatch off, which is the state this test has to
        // start from.
        QVERIFY(flow.patcher.unpatchAll().isEmpty()); // the user removed the patch
        QVERIFY(!flow.patcher.autoPatch);
        t.alerts.answer(QStringLiteral("Try Again"));
        t.alerts.answer(QStringLiteral("OK"));
        // The install is writable, so the first Try Again succeeds and leads straight to the
        // result. Both the setting and the page on disk must have changed by then.
        flow.onboarding.showTurnOnAlert(false);
        QVERIFY(flow.patcher.autoPatch);
        QVERIFY(isPatched(QString::fromUtf8(readBytes(pagePath(app)))));
        QCOMPARE(t.alerts.shown.size(), 2);
        compareAlert(t.alerts.shown.at(1), QStringLiteral("Tarvel is set up"), allSet, {});
    }

    void tryAgainLater()
    {
        TestPlatform t;
        prepare(t, Setup::permission);
        Flow flow(t);
        t.alerts.answer(QStringLiteral("Try Again"));
        t.alerts.answer(QStringLiteral("Later"));
        // The folders stay closed, so Try Again ends in the same alert once more, now with the
        // retry text, and Later leaves the loop.
        flow.onboarding.showTurnOnAlert(false);
        QCOMPARE(t.alerts.shown.size(), 2);
        QCOMPARE(t.alerts.shown.at(1).informativeText, turnOnRetry);
        QCOMPARE(t.alerts.problems, QStringList{});
    }

    // Commas separate the names, except before the last, which follows "and" alone. No names give
    // an empty string, and a single name is returned unchanged.
    void joinNames_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("joined");
        QTest::addRow("none") << QStringList{} << QString();
        QTest::addRow("one") << QStringList{QStringLiteral("A")} << QStringLiteral("A");
        QTest::addRow("two") << QStringList{QStringLiteral("A"), QStringLiteral("B")}
                             << QStringLiteral("A and B");
        QTest::addRow("three, no comma before and")
            << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}
            << QStringLiteral("A, B and C");
        QTest::addRow("four") << QStringList{QStringLiteral("A"), QStringLiteral("B"),
                                             QStringLiteral("C"), QStringLiteral("D")}
                              << QStringLiteral("A, B, C and D");
    }

    void joinNames()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, joined);
        QCOMPARE(Onboarding::joinNames(names), joined);
    }

    void textsAsWritten()
    {
        // The apostrophe is spelled as its three UTF-8 bytes, hence fromUtf8. The two newlines at
        // the end belong to the text: they set the welcome apart from the outcome that follows it
        // in the same alert.
        QCOMPARE(
            Onboarding::welcomeText,
            QString::fromUtf8(
                "Tarvel adds custom styles and shortcuts to the Qobuz app, shows what\xE2\x80\x99s "
                "playing in the menubar, and keeps everything in place when Qobuz updates.\n\n"));
    }
};

// The check for root comes before the home is isolated and QApplication is made. The process
// started as root only passes on the exit status of the rerun; the tests run in the process for
// which the check returned -1.
TARVEL_UNPRIVILEGED_GUI_TEST_MAIN(OnboardingTest)
#include "tst_onboarding.moc"
