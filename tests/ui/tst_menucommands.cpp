// The menu's commands carried out without any view: what reaches the program through the
// services it is given, and what it hands back to the views.
#include "bridge/QobuzBridge.h"
#include "harness/TestMain.h"
#include "harness/TestPlatform.h"
#include "patcher/Patcher.h"
#include "support/SupportFiles.h"
#include "ui/MenuCommands.h"
#include "ui/MenuSources.h"

using namespace tarvel;
using namespace tarvel::test;

Q_DECLARE_METATYPE(tarvel::MenuCommand)

namespace {

/// The commands over one temporary home, with services that log what they are asked.
struct Commands
{
    // Declared first, so it is destroyed last: members go in reverse order, and the patcher,
    // bridge, sources and commands are all built on its platform.
    TestPlatform t;
    QStringList calls;
    bool launchesAtLogin = false;
    bool updateAvailable = false;
    std::unique_ptr<Patcher> patcher;
    std::unique_ptr<QobuzBridge> bridge;
    MenuServices services;
    std::unique_ptr<MenuSources> sources;
    std::unique_ptr<MenuCommands> commands;

    // The lambdas capture `this`, so the fixture has to stay where it was built. With
    // `withServices` false, `services` keeps its default values, while the three view callbacks
    // are still set.
    explicit Commands(bool withServices = true)
    {
        SupportFiles::install(t.platform());
        patcher = std::make_unique<Patcher>(t.platform());
        bridge = std::make_unique<QobuzBridge>(t.platform());
        if (withServices) {
            // Reads the field when asked, so a test can change the flag after construction and the
            // next reading sees it.
            services.updateAvailable = [this] { return updateAvailable; };
            services.canCheckForUpdates = [] { return true; };
            services.checkForUpdates = [this] { calls << QStringLiteral("check"); };
            services.launchesAtLogin = [this] { return launchesAtLogin; };
            services.setLaunchesAtLogin = [this](bool on) {
                // Logs the value asked for and nothing more: `launchesAtLogin` stays as the test
                // set it.
                calls << (on ? QStringLiteral("login on") : QStringLiteral("login off"));
            };
            services.uninstall = [this] { calls << QStringLiteral("uninstall"); };
        }
        // The services are filled in by now, so both constructors receive the finished set.
        // `sources` has to exist before `commands`, which is given a reference to it.
        sources = std::make_unique<MenuSources>(*bridge, *patcher, services, t.platform());
        commands =
            std::make_unique<MenuCommands>(*bridge, *patcher, services, *sources, t.platform());
        // The view callbacks write to the same list as the services, so one comparison covers
        // both, their order included.
        commands->onShowsTrackInfoChanged = [this] { calls << QStringLiteral("track info"); };
        commands->onOpenColourPanel = [this] { calls << QStringLiteral("colour panel"); };
        commands->onQuit = [this] { calls << QStringLiteral("quit"); };
    }
};

} // namespace

class MenuCommandsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reachesWhatItIsGiven_data()
    {
        QTest::addColumn<MenuCommand>("command");
        QTest::addColumn<bool>("launchesAtLogin");
        QTest::addColumn<QStringList>("calls");
        QTest::addRow("check for updates")
            << MenuCommand::checkForUpdates << false << QStringList{QStringLiteral("check")};
        // The toggle asks for the opposite of the reported state: false gives "login on", and true
        // in the next row gives "login off".
        QTest::addRow("launch at login, off")
            << MenuCommand::toggleLaunchAtLogin << false << QStringList{QStringLiteral("login on")};
        QTest::addRow("launch at login, on")
            << MenuCommand::toggleLaunchAtLogin << true << QStringList{QStringLiteral("login off")};
        QTest::addRow("uninstall")
            << MenuCommand::uninstall << false << QStringList{QStringLiteral("uninstall")};
        QTest::addRow("track information")
            << MenuCommand::toggleTrackInfo << false << QStringList{QStringLiteral("track info")};
        QTest::addRow("colour panel")
            << MenuCommand::openColourPanel << false << QStringList{QStringLiteral("colour panel")};
        QTest::addRow("quit") << MenuCommand::quit << false << QStringList{QStringLiteral("quit")};
        // Nothing connected: a playback command goes nowhere and nothing else happens.
        QTest::addRow("play/pause") << MenuCommand::togglePlayPause << false << QStringList{};
        QTest::addRow("none") << MenuCommand::none << false << QStringList{};
    }

    void reachesWhatItIsGiven()
    {
        QFETCH(MenuCommand, command);
        Commands c;
        QFETCH(bool, launchesAtLogin);
        c.launchesAtLogin = launchesAtLogin;
        c.commands->run(command);
        // Compares the whole list, so an extra call fails the row just as a missing one does.
        QTEST(c.calls, "calls");
        // Without services (a program that gives none) the command does nothing, and the
        // menu's state reads them as off.
        Commands bare(false);
        // Only the state is checked after this run. `bare.calls` is not compared: the view
        // callbacks are set here too, so a row such as quit can still log.
        bare.commands->run(command);
        const MenuState state = bare.sources->settings();
        QVERIFY(!state.launchAtLogin);
        QVERIFY(!state.updateAvailable);
        QVERIFY(!state.canCheckForUpdates);
    }

    void theMenusStateFollowsTheServices()
    {
        Commands c;
        QVERIFY(!c.sources->settings().launchAtLogin);
        // Both flags change after the sources were built and read once, so the next `settings()`
        // has to ask the services again instead of repeating its first answer.
        c.launchesAtLogin = true;
        c.updateAvailable = true;
        const MenuState state = c.sources->settings();
        QVERIFY(state.launchAtLogin);
        QVERIFY(state.updateAvailable);
        QVERIFY(state.canCheckForUpdates);
    }

    void trackInformationFlipsTheSetting()
    {
        Commands c;
        QVERIFY(c.sources->showsTrackInfo());
        c.commands->run(MenuCommand::toggleTrackInfo);
        QVERIFY(!c.sources->showsTrackInfo());
        // Switching off stores an explicit false under the key. A fresh home, as the first check
        // shows, reads as true.
        QCOMPARE(c.t.settings.values.value(MenuSources::showsTrackInfoKey), QJsonValue(false));
        c.commands->run(MenuCommand::toggleTrackInfo);
        QVERIFY(c.sources->showsTrackInfo());
    }
};

// A plain application: the commands need no widget.
TARVEL_TEST_MAIN(MenuCommandsTest)
#include "tst_menucommands.moc"
