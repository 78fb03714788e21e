#include "harness/TestMain.h"
#include "harness/Doubles.h"
#include "harness/QobuzFixture.h"
#include "harness/TempHome.h"
#include "platform/FileIO.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/linux/LinuxMainBundle.h"
#include "platform/qt/JsonFileSettings.h"
#include "platform/qt/QtClock.h"

#include <QElapsedTimer>
#include <QFileInfo>

using namespace tarvel;
using namespace tarvel::test;

class PlatformTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void settingsKeepTypesAcrossInstances()
    {
        TempHome home;
        const QString path = home.configHome() + QStringLiteral("/app.tarvel.Tarvel.json");
        {
            JsonFileSettings settings(path);
            settings.setBool(QStringLiteral("themeEnabled"), false);
            settings.setString(QStringLiteral("showsTrackInfo"), QStringLiteral("yes"));
            settings.setValue(QStringLiteral("didShowWelcome"), 1);
            settings.setString(QStringLiteral("accent"), QStringLiteral("#ff3b30"));
        }
        JsonFileSettings settings(path);
        QCOMPARE(settings.boolValue(QStringLiteral("themeEnabled"), true), false);
        // Present but not a boolean: each reader's own default.
        QCOMPARE(settings.boolValue(QStringLiteral("showsTrackInfo"), true), true);
        QCOMPARE(settings.boolValue(QStringLiteral("didShowWelcome"), false), false);
        QVERIFY(settings.value(QStringLiteral("showsTrackInfo")).has_value());
        QCOMPARE(settings.stringValue(QStringLiteral("accent")), QStringLiteral("#ff3b30"));
        QCOMPARE(settings.stringValue(QStringLiteral("didShowWelcome")), std::nullopt);
        QCOMPARE(settings.stringValue(QStringLiteral("missing")), std::nullopt);
    }

    void settingsRemoveDomainIsFinal()
    {
        TempHome home;
        const QString path = home.configHome() + QStringLiteral("/s.json");
        JsonFileSettings settings(path);
        settings.setBool(QStringLiteral("a"), true);
        QVERIFY(QFileInfo::exists(path));
        settings.removeDomain();
        QVERIFY(!QFileInfo::exists(path));
        settings.setBool(QStringLiteral("b"), true);
        QVERIFY(!QFileInfo::exists(path));
    }

    void unreadableSettingsAreKeptAside()
    {
        TempHome home;
        const QString path = home.configHome() + QStringLiteral("/s.json");
        writeBytes(path, "{not json");
        LogCapture log;
        JsonFileSettings settings(path);
        QCOMPARE(log.lines.size(), 1);
        QCOMPARE(settings.value(QStringLiteral("a")), std::nullopt);
        settings.setBool(QStringLiteral("a"), true);
        QCOMPARE(readBytes(path + QStringLiteral(".unreadable")), QByteArray("{not json"));
        QCOMPARE(JsonFileSettings(path).boolValue(QStringLiteral("a"), false), true);
    }

    void propertyLists_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("isDictionary");
        QTest::addRow("xml dictionary")
            << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                          "<string>com.qobuz.desktop</string><key>n</key><integer>3</integer></dict></plist>")
            << true;
        QTest::addRow("xml array")
            << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>") << false;
        QTest::addRow("garbage") << QByteArray("\x00\x01garbage", 9) << false;
        QTest::addRow("empty") << QByteArray() << false;
        QTest::addRow("truncated binary") << QByteArray("bplist00\xd1\x01\x02") << false;
    }

    void propertyLists()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isDictionary);
        TempHome home;
        const QString path = home.path() + QStringLiteral("/Info.plist");
        writeBytes(path, bytes);
        QCOMPARE(readPropertyListDictionary(path).has_value(), isDictionary);
    }

    void binaryPropertyList()
    {
        TempHome home;
        const QString path = home.path() + QStringLiteral("/Info.plist");
        writePlist(path, {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.qobuz.desktop.beta")},
                          {QStringLiteral("flag"), true}},
                   PlistFormat::binary);
        QVERIFY(readBytes(path).startsWith("bplist"));
        const auto dict = readPropertyListDictionary(path);
        QVERIFY(dict);
        QCOMPARE(dict->value(QStringLiteral("CFBundleIdentifier")).toString(),
                 QStringLiteral("com.qobuz.desktop.beta"));
        QCOMPARE(dict->value(QStringLiteral("flag")).toBool(), true);
        QVERIFY(!readPropertyListDictionary(home.path() + QStringLiteral("/missing.plist")));
    }

    void mainBundleReadsItsResources()
    {
        LinuxMainBundle bundle(QStringLiteral(TARVEL_SOURCE_DIR "/build/bin/tarvel"));
        QCOMPARE(bundle.resourceDirectory(), QStringLiteral(TARVEL_SOURCE_DIR "/build/share/tarvel"));
        FakeBundle fake;
        fake.resources = QStringLiteral(TARVEL_SOURCE_DIR "/resources");
        QVERIFY(fake.resourcePath(QStringLiteral("loader"), QStringLiteral("js")).has_value());
        QVERIFY(!fake.resourcePath(QStringLiteral("Nope"), QStringLiteral("plist")).has_value());
    }

    void atomicWriteFailureLeavesOldFile()
    {
        TempHome home;
        const QString path = home.path() + QStringLiteral("/dir/file");
        writeBytes(path, "old");
        // Writing beside a path whose folder is a file fails before anything is renamed.
        const auto error = writeFileAtomically(path + QStringLiteral("/x"), "new");
        QVERIFY(error.has_value());
        QCOMPARE(error->code, ENOTDIR);
        QCOMPARE(readBytes(path), QByteArray("old"));
        QVERIFY(!writeFileAtomically(path, "new"));
        QCOMPARE(readBytes(path), QByteArray("new"));
    }

    void notificationsFilterByObject()
    {
        NotificationCenter center;
        int a = 0, b = 0, any = 0;
        const int objA = 0, objB = 0;
        center.addObserver(notifications::nowPlayingDidChange, &objA, [&] { ++a; });
        center.addObserver(notifications::nowPlayingDidChange, &objB, [&] { ++b; });
        const auto token = center.addObserver(notifications::nowPlayingDidChange, nullptr, [&] { ++any; });
        center.post(notifications::nowPlayingDidChange, &objA);
        center.post(notifications::connectionsDidChange, &objA);
        QCOMPARE((QList<int>{a, b, any}), (QList<int>{1, 0, 1}));
        center.removeObserver(token);
        center.post(notifications::nowPlayingDidChange, &objB);
        QCOMPARE((QList<int>{a, b, any}), (QList<int>{1, 1, 1}));
    }

    void observerRemovedDuringPostIsNotCalled()
    {
        NotificationCenter center;
        int second = 0;
        NotificationCenter::Token secondToken = 0;
        center.addObserver(QStringLiteral("n"), nullptr, [&] { center.removeObserver(secondToken); });
        secondToken = center.addObserver(QStringLiteral("n"), nullptr, [&] { ++second; });
        center.post(QStringLiteral("n"), nullptr);
        QCOMPARE(second, 0);
    }

    void manualClockRunsInTimeOrder()
    {
        ManualClock clock;
        QStringList events;
        auto timer = clock.scheduleRepeating(std::chrono::seconds(2), [&] { events << QStringLiteral("tick"); });
        clock.runAfter(std::chrono::seconds(3), [&] { events << QStringLiteral("late"); });
        clock.runSoon([&] { events << QStringLiteral("soon"); });
        clock.advance(std::chrono::seconds(4));
        QCOMPARE(events, (QStringList{QStringLiteral("soon"), QStringLiteral("tick"), QStringLiteral("late"),
                                      QStringLiteral("tick")}));
        timer.reset();
        clock.advance(std::chrono::seconds(10));
        QCOMPARE(events.size(), 4);
    }

    void qtClockRunsOnTheEventLoop()
    {
        QtClock clock;
        int ticks = 0;
        bool ran = false;
        auto timer = clock.scheduleRepeating(std::chrono::milliseconds(5), [&] { ++ticks; });
        clock.runSoon([&] { ran = true; });
        QVERIFY(!ran);
        QTRY_VERIFY(ran && ticks >= 2);
    }
};

TARVEL_TEST_MAIN(PlatformTest)
#include "tst_platform.moc"
