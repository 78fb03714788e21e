// Launch at login: the first-launch default, the toggle's log lines and the approval rule,
// over a login-item double; and the user's "off" across launches over the real entry.
#include "app/LaunchAtLogin.h"
#include "harness/TestMain.h"
#include "harness/TestPlatform.h"
#include "platform/Platform.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/loginitem/XdgAutostartItem.h"
#include "platform/qt/JsonFileSettings.h"

#include <QFile>

using namespace tarvel;
using namespace tarvel::test;
using Status = LoginItemService::Status;

// QtTest passes table values through QVariant, so types it does not know must be declared before
// `addColumn` and `QFETCH` can use them.
Q_DECLARE_METATYPE(Status)
Q_DECLARE_METATYPE(std::optional<QString>)

class LaunchAtLoginTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the stored mark and the double's reaction to registering, then the calls, the
    // number of times the settings were opened and the log lines expected from them.
    void applyDefault_data()
    {
        QTest::addColumn<QJsonValue>("applied"); // undefined: absent
        QTest::addColumn<std::optional<QString>>("registerError");
        QTest::addColumn<Status>("afterRegister");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("settingsOpened");
        QTest::addColumn<QStringList>("logs");
        const QStringList registered = {QStringLiteral("register")};
        QTest::addRow("first launch registers")
            << QJsonValue(QJsonValue::Undefined) << std::optional<QString>() << Status::enabled
            << registered << 0 << QStringList{};
        QTest::addRow("later launch changes nothing")
            << QJsonValue(true) << std::optional<QString>() << Status::enabled << QStringList{} << 0
            << QStringList{};
        // Only a real boolean counts as a mark. The text "yes" is treated like a missing one, so
        // registration takes place and the mark is replaced by true.
        QTest::addRow("a non-boolean mark reads as not applied")
            << QJsonValue(QStringLiteral("yes")) << std::optional<QString>() << Status::enabled
            << registered << 0 << QStringList{};
        QTest::addRow("failure is logged")
            << QJsonValue(QJsonValue::Undefined)
            << std::optional<QString>(QStringLiteral("Disk full")) << Status::enabled << registered
            << 0 << QStringList{QStringLiteral("[Tarvel] Launch at Login on failed: Disk full")};
        // Registering succeeds here but leaves the item waiting for approval, so the settings are
        // opened once and nothing is logged.
        QTest::addRow("approval opens the settings")
            << QJsonValue(QJsonValue::Undefined) << std::optional<QString>()
            << Status::requiresApproval << registered << 1 << QStringList{};
    }

    void applyDefault()
    {
        QFETCH(QJsonValue, applied);
        QFETCH(std::optional<QString>, registerError);
        QFETCH(Status, afterRegister);
        QFETCH(QStringList, calls);
        QFETCH(int, settingsOpened);
        QFETCH(QStringList, logs);
        TestPlatform t;
        // An undefined value means that the key is not written at all, as in a fresh home.
        if (!applied.isUndefined())
            t.settings.setValue(launchAtLoginDefaultAppliedKey, applied);
        t.loginItems.registerError = registerError;
        t.loginItems.stateAfterRegister = afterRegister;
        // The capture has to exist before the call, or the lines logged by it would be missed.
        LogCapture capture;
        applyLaunchAtLoginDefault(t.platform());
        QCOMPARE(t.loginItems.calls, calls);
        QCOMPARE(t.loginItems.settingsOpened, settingsOpened);
        QCOMPARE(capture.lines, logs);
        // A boolean mark must be left as it was; in the other rows, absent or not a boolean, it
        // must now be true.
        QCOMPARE(t.settings.values.value(launchAtLoginDefaultAppliedKey),
                 applied.isBool() ? applied : QJsonValue(true));
        // Marked before trying: a failed registration is not retried at the next launch.
        applyLaunchAtLoginDefault(t.platform());
        // The double's list keeps growing over both calls, so equality with the same expectation
        // shows that the second call added nothing. This includes the row whose registration
        // failed.
        QCOMPARE(t.loginItems.calls, calls);
    }

    void enableWhileApprovalPendingOpensSettingsEvenOnError()
    {
        TestPlatform t;
        // Approval is already pending before the call. The failed registration leaves that
        // unchanged, and the settings still have to open because only the user can approve.
        t.loginItems.state = Status::requiresApproval;
        t.loginItems.registerError = QStringLiteral("Operation not permitted");
        LogCapture capture;
        setLaunchAtLogin(t.platform(), true);
        QCOMPARE(t.loginItems.settingsOpened, 1);
        QCOMPARE(capture.lines,
                 QStringList{QStringLiteral(
                     "[Tarvel] Launch at Login on failed: Operation not permitted")});
    }

    void disableNeverOpensSettings_data()
    {
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<QStringList>("logs");
        QTest::addRow("success") << std::optional<QString>() << QStringList{};
        QTest::addRow("failure") << std::optional<QString>(QStringLiteral("Permission denied"))
                                 << QStringList{QStringLiteral(
                                        "[Tarvel] Launch at Login off failed: Permission denied")};
    }

    void disableNeverOpensSettings()
    {
        QFETCH(std::optional<QString>, error);
        QFETCH(QStringList, logs);
        TestPlatform t;
        // In this state turning the item on opens the settings, so a count of 0 shows that turning
        // it off takes a different path and not that there was no occasion.
        t.loginItems.state = Status::requiresApproval;
        t.loginItems.unregisterError = error;
        LogCapture capture;
        setLaunchAtLogin(t.platform(), false);
        QCOMPARE(t.loginItems.calls, QStringList{QStringLiteral("unregister")});
        QCOMPARE(t.loginItems.settingsOpened, 0);
        QCOMPARE(capture.lines, logs);
    }

    // Each launch reads a fresh settings store from disk and the real autostart entry.
    void userOffSurvivesEveryLaunch()
    {
        TempHome home;
        const QString id = QStringLiteral("app.tarvel.Tarvel");
        // Stands for one start of the program. The settings and the login item live only inside
        // the call, so just the files in the temporary home carry anything over to the next one.
        // It returns the state seen at the end.
        auto launch = [&](bool turnOff = false) {
            JsonFileSettings settings(settingsPathFor(id));
            XdgAutostartItem items(id, QStringLiteral("/usr/bin/tarvel"));
            // Only these two members are set, so the functions called here must get by without the
            // rest of the platform.
            Platform platform;
            platform.settings = &settings;
            platform.loginItems = &items;
            // The default comes first, as at a real start, and the user's choice follows. In the
            // reverse order the first launch could undo that choice.
            applyLaunchAtLoginDefault(platform);
            if (turnOff)
                setLaunchAtLogin(platform, false);
            return isLaunchAtLoginEnabled(platform);
        };
        const QString entry =
            home.configHome() + QStringLiteral("/autostart/app.tarvel.Tarvel.desktop");
        QVERIFY(launch());
        QVERIFY(QFile::exists(entry));
        // The default was already marked by the launch before, so this one only removes the entry.
        QVERIFY(!launch(true));
        QVERIFY(!QFile::exists(entry));
        // A missing entry alone looks the same as a fresh home. It is the stored mark that keeps
        // these launches from registering again.
        for (int i = 0; i < 3; ++i)
            QVERIFY(!launch());
        QVERIFY(!QFile::exists(entry));
        // The file must still be there, since losing it would make the next launch count as the
        // first and register again.
        QVERIFY(QFile::exists(settingsPathFor(id)));
    }
};

TARVEL_TEST_MAIN(LaunchAtLoginTest)
#include "tst_launchatlogin.moc"
