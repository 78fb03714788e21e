// What one track change costs on the bus, measured on a real tarvel process in a home of its
// own: Tarvel's CPU time per change, how often its threads were switched out, and the
// messages it sends and is sent, with a tray host double that answers as panels do (a
// properties read for each item signal it hears, a layout read for each menu update). With
// TARVEL_BASELINE set to another build's program, both are measured and printed side by side.
//
// For scale it also sends the last record again, which changes nothing: that is what a wake,
// a read and a parse cost. It also counts the changes in which the tray heard an item's
// signal before the media player's PropertiesChanged, which should be none.
//
// Run it on a bus of its own; it takes about half a minute per program:
//   TARVEL_BASELINE=/path/to/old/tarvel dbus-run-session -- build/bin/bench_traysignals
// With TARVEL_TRAY=panel, a real tray already running on that bus (xfce4-panel under Xvfb,
// say) is the host instead of the double, which then only listens.
#include "harness/ProgramHome.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

using namespace tarvel::test;

namespace {

constexpr int changes = 60;

/// Times the threads of a process were switched out, which is about how often it woke.
long switches(qint64 pid)
{
    long total = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks + u'/' + task + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") ||
                line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLong();
        }
    }
    return total;
}

bool waitFor(const std::function<bool()>& done, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

void settle(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

/// A tray as panels run one: the watcher, and a host that reads what each signal names.
class Tray : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    /// With `answers` false a real tray on the bus is the host, and this only listens.
    Tray(QDBusConnection bus, bool answers) : m_bus(bus), m_answers(answers)
    {
        if (m_answers) {
            m_bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                 QDBusConnection::ExportAllSlots |
                                     QDBusConnection::ExportAllProperties);
            m_bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        }
        for (const char* name :
             {"NewTitle", "NewIcon", "NewToolTip", "NewStatus", "XAyatanaNewLabel"})
            m_bus.connect(QString(), QStringLiteral("/StatusNotifierItem"),
                          QStringLiteral("org.kde.StatusNotifierItem"), QString::fromLatin1(name),
                          this, SLOT(itemChanged(QDBusMessage)));
        for (const char* name : {"LayoutUpdated", "ItemsPropertiesUpdated"})
            m_bus.connect(QString(), QString(), QStringLiteral("com.canonical.dbusmenu"),
                          QString::fromLatin1(name), this, SLOT(menuChanged(QDBusMessage)));
        m_bus.connect(QString(), QStringLiteral("/org/mpris/MediaPlayer2"),
                      QStringLiteral("org.freedesktop.DBus.Properties"),
                      QStringLiteral("PropertiesChanged"), this, SLOT(playerChanged()));
    }
    QStringList items() const
    {
        if (m_answers)
            return m_items;
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.StatusNotifierWatcher"),
            QStringLiteral("/StatusNotifierWatcher"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierWatcher")
            << QStringLiteral("RegisteredStatusNotifierItems");
        return qvariant_cast<QDBusVariant>(m_bus.call(get).arguments().value(0))
            .variant()
            .toStringList();
    }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    int signalsHeard = 0;
    /// Changes in which an item's signal came before the media player's.
    int playerLate = 0;
    void changeSent()
    {
        m_playerHeard = false;
        m_lateCounted = false;
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service) { m_items.append(service); }
    void RegisterStatusNotifierHost(const QString&) {}
    void playerChanged() { m_playerHeard = true; }
    void itemChanged(const QDBusMessage& signal)
    {
        ++signalsHeard;
        if (!m_playerHeard && !std::exchange(m_lateCounted, true))
            ++playerLate;
        if (!m_answers)
            return;
        QDBusMessage read = QDBusMessage::createMethodCall(
            signal.service(), QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
        read << QStringLiteral("org.kde.StatusNotifierItem");
        m_bus.asyncCall(read);
    }
    void menuChanged(const QDBusMessage& signal)
    {
        ++signalsHeard;
        if (!m_answers || signal.member() != QLatin1String("LayoutUpdated"))
            return;
        QDBusMessage read = QDBusMessage::createMethodCall(signal.service(), signal.path(),
                                                           QStringLiteral("com.canonical.dbusmenu"),
                                                           QStringLiteral("GetLayout"));
        read << 0 << -1 << QStringList();
        m_bus.asyncCall(read);
    }

private:
    QDBusConnection m_bus;
    bool m_answers;
    QStringList m_items;
    bool m_playerHeard = false;
    bool m_lateCounted = false;
};

QByteArray nowPlaying(int n)
{
    const QJsonObject object{{QStringLiteral("type"), QStringLiteral("nowPlaying")},
                             {QStringLiteral("title"), QStringLiteral("Song %1").arg(n)},
                             {QStringLiteral("artist"), QStringLiteral("Band")},
                             {QStringLiteral("album"), QStringLiteral("Album")},
                             {QStringLiteral("playing"), true}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

struct Figures
{
    double cpuPerChange = -1;
    double sentPerChange = 0;
    double receivedPerChange = 0;
    double heardPerChange = 0;
    double switchesPerChange = 0;
    int playerLate = 0;
    /// For scale: the same record sent again, which changes nothing and sends nothing.
    double cpuPerRepeat = -1;
};

Figures measure(const QString& program)
{
    Figures figures;
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench_traysignals-XXXXXX"));
    const QString root = dir.path();
    prepareProgramHome(root);
    const QString sockets = root + QStringLiteral("/Library/Application Support/Tarvel/sockets");

    QDBusConnection bus = QDBusConnection::sessionBus();
    // TARVEL_TRAY=panel: a real tray (xfce4-panel...) already on this bus is the host.
    const bool panel = qEnvironmentVariable("TARVEL_TRAY") == QLatin1String("panel");
    Tray tray(bus, !panel);

    // Every message on the bus, one line each: type, time, serial, sender, destination...
    QProcess monitor;
    monitor.start(QStringLiteral("dbus-monitor"),
                  {QStringLiteral("--session"), QStringLiteral("--profile")});
    monitor.waitForStarted();

    QProcess tarvel;
    const bool started = startInHome(tarvel, program, root);
    if (!started || !waitFor([&] { return QDir(sockets).exists(); })) {
        std::fprintf(stderr, "%s did not start\n", qPrintable(program));
        return figures;
    }
    QLocalServer loader;
    loader.listen(sockets + QStringLiteral("/Bench.sock"));
    if (!waitFor([&] { return loader.hasPendingConnections(); })) {
        std::fprintf(stderr, "%s did not connect\n", qPrintable(program));
        return figures;
    }
    std::unique_ptr<QLocalSocket> socket(loader.nextPendingConnection());
    socket->write(nowPlaying(0));
    socket->flush();
    // Both items up and read once, as a tray does when they come.
    waitFor([&] { return tray.items().size() >= 2; });
    settle(1500);

    QSet<QString> names;
    for (const QString& name : bus.interface()->registeredServiceNames().value()) {
        if (name.startsWith(u':') &&
            bus.interface()->servicePid(name).value() == uint(tarvel.processId()))
            names.insert(name);
    }
    monitor.readAllStandardOutput();
    const int heardBefore = tray.signalsHeard;
    const int lateBefore = tray.playerLate;
    const double cpuBefore = threadCpuMillis(tarvel.processId());
    const long switchesBefore = switches(tarvel.processId());
    for (int n = 1; n <= changes; ++n) {
        tray.changeSent();
        socket->write(nowPlaying(n));
        socket->flush();
        settle(150);
    }
    const double cpuAfter = threadCpuMillis(tarvel.processId());
    const long switchesAfter = switches(tarvel.processId());
    settle(300);
    int sent = 0, received = 0;
    for (const QByteArray& line : monitor.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 5)
            continue;
        sent += names.contains(QString::fromLatin1(fields[3]));
        received += names.contains(QString::fromLatin1(fields[4]));
    }
    figures.cpuPerChange = (cpuAfter - cpuBefore) / changes;
    figures.sentPerChange = double(sent) / changes;
    figures.receivedPerChange = double(received) / changes;
    figures.heardPerChange = double(tray.signalsHeard - heardBefore) / changes;
    figures.switchesPerChange = double(switchesAfter - switchesBefore) / changes;
    figures.playerLate = tray.playerLate - lateBefore;
    const double repeatBefore = threadCpuMillis(tarvel.processId());
    for (int n = 1; n <= changes; ++n) {
        socket->write(nowPlaying(changes));
        socket->flush();
        settle(150);
    }
    figures.cpuPerRepeat = (threadCpuMillis(tarvel.processId()) - repeatBefore) / changes;
    tarvel.terminate();
    tarvel.waitForFinished(5000);
    monitor.terminate();
    monitor.waitForFinished(2000);
    if (!panel) {
        bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    }
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "Run it on a bus of its own: dbus-run-session -- %s\n", argv[0]);
        return 2;
    }
    const auto programs = programsToMeasure(QStringLiteral(TARVEL_PROGRAM_PATH));
    std::printf("%d track changes, %s\n", changes,
                qEnvironmentVariable("TARVEL_TRAY") == QLatin1String("panel")
                    ? "the tray on the bus as host"
                    : "a tray host double reading what each signal names");
    std::printf("%-12s %14s %16s %16s %16s %16s\n", "", "CPU ms/change", "sent msgs/change",
                "calls in/change", "signals heard", "switches/change");
    std::vector<std::pair<QString, Figures>> measured;
    for (const auto& [label, program] : programs) {
        const Figures f = measure(program);
        measured.emplace_back(label, f);
        std::printf("%-12s %14.3f %16.1f %16.1f %16.1f %16.1f\n", qPrintable(label), f.cpuPerChange,
                    f.sentPerChange, f.receivedPerChange, f.heardPerChange, f.switchesPerChange);
    }
    for (const auto& [label, f] : measured)
        std::printf("%-12s %14.3f CPU ms for the same record again\n", qPrintable(label),
                    f.cpuPerRepeat);
    // Media keys and sound menus are what users watch: the player's signal goes first.
    for (const auto& [label, f] : measured)
        std::printf("%-12s %14d changes in which the tray heard before the media player\n",
                    qPrintable(label), f.playerLate);
    return 0;
}

#include "bench_traysignals.moc"
