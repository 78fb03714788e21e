/*
 * Checks how the desktop's colour scheme and font are worked out, first by feeding hand-made
 * values to the parsing functions, then by running a LinuxAppearance against a portal double on a
 * private session bus. The double speaks over a connection of its own, so requests, replies and
 * change signals really cross the bus and arrive only while the event loop runs. XSETTINGS values
 * come from a function handed to LinuxAppearance, which lets a test swap them without an X server.
 * main must set up the isolated home and the bus before any test runs.
 */
#include "harness/PrivateBus.h"
#include "harness/TestMain.h"
#include "platform/appearance/DesktopSettings.h"
#include "platform/appearance/LinuxAppearance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QtEndian>

using namespace tarvel;
using namespace tarvel::DesktopSettings;
// Needed for the ColourScheme columns of the data tables, which QFETCH reads back out of a
// QVariant.
Q_DECLARE_METATYPE(tarvel::ColourScheme)

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
// Has to match the literal in PortalDouble's Q_CLASSINFO: incoming calls are matched against that
// one, while the change signal is built from this one.
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

/// The desktop portal's Settings interface, on a connection of its own, answering as a
/// current portal, an old one (only `Read`) or one without the setting.
class PortalDouble : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // `current` answers ReadOne, `old` refuses it as an unknown method and answers Read, and
    // `withoutSetting` answers both with a NotFound error.
    enum class Kind { current, old, withoutSetting };

    // Two doubles alive at once need different connection names, since connectToBus hands back the
    // existing connection for a name already in use. The object is registered here, before
    // claimName, so a caller that sees the service appear also finds the object.
    PortalDouble(const QString& connectionName, Kind kind, uint scheme)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)),
          m_kind(kind), m_scheme(scheme)
    {
        m_bus.registerObject(portalPath, this, QDBusConnection::ExportAllSlots);
    }
    // Gives up the service name and frees the connection name, so the next test can again open a
    // connection called "portal".
    ~PortalDouble() override
    {
        m_bus.unregisterService(portalService);
        QDBusConnection::disconnectFromBus(m_bus.name());
    }
    // Kept apart from the constructor so that a test can check the result, start the portal late,
    // or leave a double without the name.
    bool claimName() { return m_bus.registerService(portalService); }

    /// SettingChanged as the portal sends it, from this connection.
    void sendChange(const QString& group, const QString& key, const QVariant& value)
    {
        QDBusMessage signal =
            QDBusMessage::createSignal(portalPath, settingsInterface, QStringLiteral("SettingChanged"));
        // The value is wrapped in a QDBusVariant so that it travels as a D-Bus variant; a bare
        // uint would change the signal's signature.
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        m_bus.send(signal);
    }

    // Counts calls to ReadOne and Read together, refused ones included, so falling back from one
    // to the other shows up as 2.
    int reads = 0;

public Q_SLOTS:
    QDBusVariant ReadOne(const QString& group, const QString& key)
    {
        ++reads;
        if (m_kind == Kind::old) {
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                           QStringLiteral("No such method"));
            // sendErrorReply has already answered the call, so this value is not sent and only
            // satisfies the return type.
            return {};
        }
        return answer(group, key);
    }
    QDBusVariant Read(const QString& group, const QString& key)
    {
        ++reads;
        // The old method wraps the value once more.
        const QDBusVariant inner = answer(group, key);
        // For scheme 1 the caller receives a variant holding a variant holding 1, where ReadOne
        // gives a single variant. If `answer` has sent an error, this result is dropped.
        return QDBusVariant(QVariant::fromValue(inner));
    }

private:
    QDBusVariant answer(const QString& group, const QString& key)
    {
        if (m_kind == Kind::withoutSetting || group != QLatin1String("org.freedesktop.appearance") ||
            key != QLatin1String("color-scheme")) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            return {};
        }
        // m_scheme is a uint, so it goes out as D-Bus's unsigned 32-bit type.
        return QDBusVariant(QVariant::fromValue(m_scheme));
    }

    QDBusConnection m_bus;
    Kind m_kind;
    uint m_scheme;
};

} // namespace

// The macro specialises a Qt template and must stand at global scope, so the unnamed namespace is
// closed before it and opened again after.
Q_DECLARE_METATYPE(PortalDouble::Kind)

namespace {

// Four bytes in the chosen order: 7 becomes 07 00 00 00 in little-endian and 00 00 00 07 in
// big-endian.
QByteArray card32(quint32 v, bool big)
{
    QByteArray b(4, '\0');
    if (big)
        qToBigEndian(v, b.data());
    else
        qToLittleEndian(v, b.data());
    return b;
}

// Fills up to a multiple of four with zeros. The 7 bytes of "Sans 11" become 8, while the 12 of
// "Adwaita-dark" stay 12: the outer remainder turns a padding of 4 into 0.
QByteArray padded(const QByteArray& b)
{
    QByteArray out = b;
    out.append(QByteArray((4 - b.size() % 4) % 4, '\0'));
    return out;
}

/// An XSETTINGS property with one integer and two strings, in either byte order.
QByteArray xsettingsProperty(bool big)
{
    QByteArray out;
    out.append(char(big ? 1 : 0)).append(QByteArray(3, '\0'));
    // The second number is the count of settings that follow. It starts at byte 8, where
    // xsettings() later overwrites it.
    out.append(card32(7, big)).append(card32(4, big));
    // Writes what comes before a setting's value. The length field holds the name's size without
    // padding: "Net/ThemeName" is stored as 13 but takes up 16 bytes.
    auto header = [&](char type, const QByteArray& name) {
        out.append(type).append('\0');
        QByteArray length(2, '\0');
        if (big)
            qToBigEndian(quint16(name.size()), length.data());
        else
            qToLittleEndian(quint16(name.size()), length.data());
        out.append(length).append(padded(name)).append(card32(3, big));
    };
    header(0, "Gtk/ApplicationPreferDarkTheme");
    out.append(card32(1, big));
    header(2, "Net/SomeColour"); // a colour, skipped
    // The colour's value is eight bytes and stands ahead of both strings, so a parser that skips
    // the wrong amount loses its place and misses them.
    out.append(QByteArray(8, '\x7f'));
    header(1, "Net/ThemeName");
    // As with names, the stored length leaves out the padding, so the reader must round it up to
    // find the next setting.
    out.append(card32(12, big)).append(padded("Adwaita-dark"));
    header(1, "Gtk/FontName");
    out.append(card32(7, big)).append(padded("Sans 11"));
    return out;
}

} // namespace

// QtTest runs the slots in the order they are declared, so the one that needs a process fresh to
// QtDBus has to stay at the top.
class AppearanceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void followsAPortalThatStartsLater()
    {
        // First of all, in a process that has not used QtDBus's types yet, as Tarvel at its
        // start; and Tarvel may start before the portal, which the bus starts when asked.
        LinuxAppearance appearance(QDBusConnection::sessionBus(), [] { return QHash<QString, QVariant>(); });
        // hasAsked must turn true even though nobody owns the portal's name yet; the scheme then
        // stays at noPreference.
        QTRY_VERIFY(appearance.hasAsked());
        QCOMPARE(appearance.colourScheme(), ColourScheme::noPreference);
        QSignalSpy changed(&appearance, &Appearance::changed);
        PortalDouble portal(QStringLiteral("portal"), PortalDouble::Kind::current, 2);
        QVERIFY(portal.claimName());
        // Read as the portal comes, then followed.
        QTRY_COMPARE(appearance.colourScheme(), ColourScheme::light);
        portal.sendChange(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1u);
        QTRY_COMPARE(appearance.colourScheme(), ColourScheme::dark);
        // One change for the value read when the portal appeared, one for the signal. The spy was
        // attached after the first, unanswered request.
        QCOMPARE(changed.size(), 2);
    }

    void portalValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<ColourScheme>("scheme");
        // Adds one layer of D-Bus variant. Applied twice, it gives the shape PortalDouble::Read
        // returns.
        const auto wrapped = [](const QVariant& v) { return QVariant::fromValue(QDBusVariant(v)); };
        QTest::newRow("dark") << QVariant(1u) << ColourScheme::dark;
        QTest::newRow("light") << QVariant(2u) << ColourScheme::light;
        QTest::newRow("no preference") << QVariant(0u) << ColourScheme::noPreference;
        QTest::newRow("unknown number") << QVariant(7u) << ColourScheme::noPreference;
        QTest::newRow("in a variant") << wrapped(1u) << ColourScheme::dark;
        QTest::newRow("in two variants, as Read gives it") << wrapped(wrapped(2u))
                                                           << ColourScheme::light;
        // A QVariant holding the text "1" would convert to the number 1, so the type has to be
        // checked before the value is read.
        QTest::newRow("a text") << QVariant(QStringLiteral("1")) << ColourScheme::noPreference;
        QTest::newRow("nothing") << QVariant() << ColourScheme::noPreference;
    }
    void portalValues()
    {
        QFETCH(QVariant, value);
        QFETCH(ColourScheme, scheme);
        QCOMPARE(colourSchemeFromPortal(value), scheme);
    }

    void themeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dark");
        // The dark rows set the word off with a hyphen, a colon or a space, in either case.
        // "Darkling" shows that beginning with the word is not enough.
        QTest::newRow("Adwaita-dark") << QStringLiteral("Adwaita-dark") << true;
        QTest::newRow("GTK_THEME variant") << QStringLiteral("Adwaita:dark") << true;
        QTest::newRow("Arc-Dark") << QStringLiteral("Arc-Dark") << true;
        QTest::newRow("Breeze Dark") << QStringLiteral("Breeze Dark") << true;
        QTest::newRow("Adwaita") << QStringLiteral("Adwaita") << false;
        QTest::newRow("a word that contains dark") << QStringLiteral("Darkling") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void themeNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, dark);
        // Only dark or not dark is compared, so a row marked false doesn't tell light from
        // noPreference.
        QCOMPARE(colourSchemeFromThemeName(name) == ColourScheme::dark, dark);
    }

    void xsettings()
    {
        for (bool big : {false, true}) {
            const QHash<QString, QVariant> s = parseXSettings(xsettingsProperty(big));
            // Three of the four settings: the colour is left out of the result.
            QCOMPARE(s.size(), 3);
            QCOMPARE(s.value(QStringLiteral("Gtk/ApplicationPreferDarkTheme")).toInt(), 1);
            QCOMPARE(s.value(QStringLiteral("Net/ThemeName")).toString(),
                     QStringLiteral("Adwaita-dark"));
            QCOMPARE(s.value(QStringLiteral("Gtk/FontName")).toString(), QStringLiteral("Sans 11"));
        }
        // Cut anywhere, it keeps what it read whole and never reads past the end.
        const QByteArray whole = xsettingsProperty(false);
        // The longest cut drops just the zero that pads "Sans 11" to eight bytes. Even then the
        // setting counts as incomplete, so fewer than three may come back.
        for (qsizetype cut = 0; cut < whole.size(); ++cut) {
            const QHash<QString, QVariant> s = parseXSettings(whole.left(cut));
            QVERIFY(s.size() < 3);
            if (s.contains(QStringLiteral("Net/ThemeName")))
                QCOMPARE(s.value(QStringLiteral("Net/ThemeName")).toString(),
                         QStringLiteral("Adwaita-dark"));
        }
        QByteArray lying = whole;
        lying.replace(8, 4, card32(1000, false)); // more settings than it holds
        // With 1000 announced and four present, the parser must stop where the data ends and keep
        // what it has read.
        QCOMPARE(parseXSettings(lying).size(), 3);
    }

    void fontDescriptions_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("family");
        QTest::addColumn<qreal>("points");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("bold");
        // QFont reports -1 for whichever of point size and pixel size is not in use, so each row
        // with a font has -1 in one of the two columns.
        QTest::newRow("plain") << QStringLiteral("Sans 10") << QStringLiteral("Sans") << 10.0 << -1 << false;
        QTest::newRow("two words") << QStringLiteral("Noto Sans 10.5") << QStringLiteral("Noto Sans") << 10.5 << -1 << false;
        QTest::newRow("with a style") << QStringLiteral("Cantarell Bold 11") << QStringLiteral("Cantarell") << 11.0 << -1 << true;
        QTest::newRow("Qt's comma") << QStringLiteral("Noto Sans, 10") << QStringLiteral("Noto Sans") << 10.0 << -1 << false;
        QTest::newRow("pixels") << QStringLiteral("DejaVu Sans 13px") << QStringLiteral("DejaVu Sans") << -1.0 << 13 << false;
        // An empty family marks a description that must give no font at all. The sizes in such
        // rows are placeholders, as the test returns before comparing them.
        QTest::newRow("no size") << QStringLiteral("Sans") << QString() << 0.0 << 0 << false;
        QTest::newRow("only a size") << QStringLiteral("12") << QString() << 0.0 << 0 << false;
        QTest::newRow("empty") << QString() << QString() << 0.0 << 0 << false;
    }
    void fontDescriptions()
    {
        QFETCH(QString, description);
        QFETCH(QString, family);
        QFETCH(qreal, points);
        QFETCH(int, pixels);
        QFETCH(bool, bold);
        const std::optional<QFont> font = fontFromDescription(description);
        QCOMPARE(font.has_value(), !family.isEmpty());
        if (!font)
            return;
        // value(0) gives an empty string for an empty list, so a font without a family fails the
        // comparison instead of reading out of range.
        QCOMPARE(font->families().value(0), family);
        QCOMPARE(font->pointSizeF(), points);
        QCOMPARE(font->pixelSize(), pixels);
        QCOMPARE(font->bold(), bold);
    }

    void portalOnTheBus_data()
    {
        QTest::addColumn<PortalDouble::Kind>("kind");
        QTest::addColumn<uint>("scheme");
        QTest::addColumn<ColourScheme>("read");
        QTest::addColumn<int>("reads");
        QTest::newRow("dark") << PortalDouble::Kind::current << 1u << ColourScheme::dark << 1;
        QTest::newRow("light") << PortalDouble::Kind::current << 2u << ColourScheme::light << 1;
        // Two reads: the refused ReadOne, then Read.
        QTest::newRow("an old portal, dark") << PortalDouble::Kind::old << 1u << ColourScheme::dark << 2;
        // The double is set to 1, which would read as dark if it leaked through. NotFound is a
        // final answer, unlike an unknown method, so Read is not tried and the count stays at 1.
        QTest::newRow("without the setting")
            << PortalDouble::Kind::withoutSetting << 1u << ColourScheme::noPreference << 1;
    }
    void portalOnTheBus()
    {
        QFETCH(PortalDouble::Kind, kind);
        QFETCH(uint, scheme);
        QFETCH(ColourScheme, read);
        QFETCH(int, reads);
        PortalDouble portal(QStringLiteral("portal"), kind, scheme);
        QVERIFY(portal.claimName());
        LinuxAppearance appearance(QDBusConnection::sessionBus(), [] { return QHash<QString, QVariant>(); });
        // Attached before the event loop has run again, so the change caused by the first reply
        // can't be missed.
        QSignalSpy changed(&appearance, &Appearance::changed);
        // The double lives in this same thread and can answer only while the wait spins the event
        // loop.
        QTRY_VERIFY(appearance.hasAsked());
        QCOMPARE(appearance.colourScheme(), read);
        QCOMPARE(portal.reads, reads);
        // noPreference is also the starting value, so reading it changes nothing and no signal is
        // expected.
        QCOMPARE(changed.size(), read == ColourScheme::noPreference ? 0 : 1);
    }

    void followsTheSettingAsItChanges()
    {
        PortalDouble portal(QStringLiteral("portal"), PortalDouble::Kind::current, 2);
        QVERIFY(portal.claimName());
        LinuxAppearance appearance(QDBusConnection::sessionBus(), [] { return QHash<QString, QVariant>(); });
        QSignalSpy changed(&appearance, &Appearance::changed);
        QTRY_COMPARE(appearance.colourScheme(), ColourScheme::light);

        portal.sendChange(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1u);
        QTRY_COMPARE(appearance.colourScheme(), ColourScheme::dark);
        QCOMPARE(changed.size(), 2);

        // Another setting, and the same setting from a connection that is not the portal,
        // change nothing; the portal's next change still arrives after them.
        portal.sendChange(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 2u);
        // It never calls claimName, so its signals come from a connection that doesn't own the
        // portal's name, though path, interface and arguments are the same.
        PortalDouble impostor(QStringLiteral("impostor"), PortalDouble::Kind::current, 2);
        impostor.sendChange(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2u);
        // Serves as a marker: once noPreference shows, the two signals sent before it have been
        // dealt with.
        portal.sendChange(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 0u);
        QTRY_COMPARE(appearance.colourScheme(), ColourScheme::noPreference);
        // Light, dark and noPreference. Had the accent colour or the impostor's 2 been taken for
        // the scheme, the step back to light would have added changes.
        QCOMPARE(changed.size(), 3);
    }

    void withoutAPortalTheDesktopsThemeDecides()
    {
        // A portal without the setting (as on XFCE and LXQt): the theme XSETTINGS names.
        PortalDouble portal(QStringLiteral("portal"), PortalDouble::Kind::withoutSetting, 0);
        QVERIFY(portal.claimName());
        QHash<QString, QVariant> xsettings;
        // The function returns the captured hash as it is at that moment. Nothing announces a new
        // value, so the checks below rely on it being asked again at each query.
        LinuxAppearance appearance(QDBusConnection::sessionBus(), [&] { return xsettings; });
        QTRY_VERIFY(appearance.hasAsked());
        // A value inherited from the environment would otherwise decide the scheme in the checks
        // that follow.
        qunsetenv("GTK_THEME");
        QCOMPARE(appearance.colourScheme(), ColourScheme::noPreference);
        QVERIFY(!appearance.desktopFont());
        xsettings = parseXSettings(xsettingsProperty(false));
        QCOMPARE(appearance.colourScheme(), ColourScheme::dark);
        QCOMPARE(appearance.desktopFont()->families().value(0), QStringLiteral("Sans"));
        QCOMPARE(appearance.desktopFont()->pointSizeF(), 11.0);
        // Replaces the whole hash, so the integer that preferred dark is gone too and only a theme
        // name without the word dark is left.
        xsettings = {{QStringLiteral("Net/ThemeName"), QStringLiteral("Greybird")}};
        QCOMPARE(appearance.colourScheme(), ColourScheme::noPreference);
        // The variable outranks the XSETTINGS theme: Greybird is still set, yet the answer becomes
        // dark.
        qputenv("GTK_THEME", "Adwaita:dark");
        QCOMPARE(appearance.colourScheme(), ColourScheme::dark);
        qunsetenv("GTK_THEME");

        // LXQt has neither: its own theme and the font it gives Qt applications, read only
        // in an LXQt session.
        xsettings.clear();
        // A real file is written under the configuration folder, so this depends on main having
        // called isolateProcessHome first.
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/lxqt");
        QVERIFY(QDir().mkpath(folder));
        // As LXQt writes it.
        const auto writeConf = [&](const QByteArray& theme) {
            // The file is closed when the lambda ends, which puts its contents on disk before the
            // next query reads them.
            QFile conf(folder + QStringLiteral("/lxqt.conf"));
            QVERIFY(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The font is quoted because QSettings would otherwise split the value at its commas
            // into a list. Family and point size come first: Cantarell, 12.
            conf.write("[General]\n__userfile__=true\nicon_theme=breeze\ntheme=" + theme +
                       "\n\n[Qt]\nfont=\"Cantarell,12,-1,5,50,0,0,0,0,0\"\nstyle=Fusion\n");
        };
        writeConf("dark");
        // The file already says dark, so getting no scheme and no font here shows that it is
        // ignored outside LXQt.
        qputenv("XDG_CURRENT_DESKTOP", "XFCE");
        QCOMPARE(appearance.colourScheme(), ColourScheme::noPreference);
        QVERIFY(!appearance.desktopFont());
        qputenv("XDG_CURRENT_DESKTOP", "LXQt");
        QCOMPARE(appearance.colourScheme(), ColourScheme::dark);
        QCOMPARE(appearance.desktopFont()->family(), QStringLiteral("Cantarell"));
        QCOMPARE(appearance.desktopFont()->pointSizeF(), 12.0);
        // Rewritten while the same LinuxAppearance lives on, so the earlier dark must not be
        // remembered.
        writeConf("Clearlooks");
        QCOMPARE(appearance.colourScheme(), ColourScheme::noPreference);
        qunsetenv("XDG_CURRENT_DESKTOP");
    }
};


// Order matters here: the home is isolated before QCoreApplication exists, and the bus is up
// before a test calls QDBusConnection::sessionBus(), which connects on first use and keeps that
// connection.
int main(int argc, char** argv)
{
    tarvel::test::isolateProcessHome();
    QCoreApplication app(argc, argv);
    // Not dbus-run-session's bus, which would start the desktop's own portal for a call
    // that finds none.
    tarvel::test::PrivateBus bus;
    // Without a bus of its own the run fails here, before a test could connect to any other.
    if (!bus.isRunning())
        return 1;
    AppearanceTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_appearance.moc"
