// What tray hosts that come, read the exported menu and go cost a real tarvel process, in a
// home of its own: Tarvel's CPU share and the menu signals the hosts hear. Each host is a bus
// connection of its own that reads as the importers of Qt desktops do: one level of the
// menu as it comes, and one level of each menu a LayoutUpdated names. Hosts leave as soon
// as their first read is answered and come back at once, on a few connections at a time.
// With TARVEL_BASELINE set to another build's program, both are measured side by side.
//
// Run it on a bus of its own; it takes about 20 seconds per program:
//   TARVEL_BASELINE=/path/to/old/tarvel dbus-run-session -- build/bin/bench_menureaders
// TARVEL_HOSTS (20) and TARVEL_SECONDS (15) change the load; TARVEL_PAUSE_MS (0) is how long
// a host stays away before it comes back, so that both programs serve as many visits.
#include "harness/ProgramHome.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace tarvel::test;

namespace {

const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString menuPath = QStringLiteral("/MenuBar");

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

/// One host that keeps coming back: connects, reads one level, answers what it hears with
/// reads of one level, and leaves once its first read is answered.
class Host : public QObject
{
    Q_OBJECT
public:
    Host(int number, QString service, int& heard, int pause)
        : m_number(number), m_service(std::move(service)), m_heard(heard), m_pause(pause)
    {
    }
    ~Host() override { leave(); }
    void come()
    {
        m_name = QStringLiteral("host-%1-%2").arg(m_number).arg(++m_visits);
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name));
        m_visit = std::make_unique<QObject>();
        m_bus->connect(m_service, menuPath, menuInterface, QStringLiteral("LayoutUpdated"), this,
                       SLOT(layoutUpdated(uint, int)));
        m_bus->connect(m_service, menuPath, menuInterface,
                       QStringLiteral("ItemsPropertiesUpdated"), this, SLOT(propertiesUpdated()));
        read(0, true);
    }
    int visits() const { return m_visits; }

public Q_SLOTS:
    void layoutUpdated(uint, int parent)
    {
        ++m_heard;
        read(parent, false);
    }
    void propertiesUpdated() { ++m_heard; }

private:
    void read(int parent, bool first)
    {
        if (!m_bus)
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(m_service, menuPath, menuInterface,
                                                           QStringLiteral("GetLayout"));
        call << parent << 1 << QStringList();
        auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call), m_visit.get());
        const QString name = m_name;
        connect(watcher, &QDBusPendingCallWatcher::finished, m_visit.get(),
                [this, first, name](QDBusPendingCallWatcher* done) {
                    done->deleteLater();
                    if (!first || name != m_name)
                        return;
                    // Not from inside the connection's own callback.
                    QTimer::singleShot(0, this, [this, name] {
                        if (name != m_name)
                            return;
                        leave();
                        QTimer::singleShot(m_pause, this, &Host::come);
                    });
                });
    }
    void leave()
    {
        if (!m_bus)
            return;
        // Calls still waiting go before their connection does.
        m_visit.reset();
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_name);
    }

    int m_number;
    QString m_service;
    int& m_heard;
    int m_pause;
    QString m_name;
    int m_visits = 0;
    std::unique_ptr<QDBusConnection> m_bus;
    std::unique_ptr<QObject> m_visit; ///< owns this visit's calls
};

struct Figures
{
    double cpuShare = -1; ///< of one core
    int heard = 0;
    int visits = 0;
};

Figures measure(const QString& program, int hosts, int seconds, int pause)
{
    Figures figures;
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench_menureaders-XXXXXX"));
    const QString root = dir.path();
    prepareProgramHome(root);
    QDBusConnection bus = QDBusConnection::sessionBus();
    QProcess tarvel;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : homeVariables(root))
        env.insert(QString::fromLatin1(name), QFile::decodeName(value));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    tarvel.setProcessEnvironment(env);
    tarvel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tarvel.start(program, {});
    // The connection that answers for the menu.
    QString service;
    const auto findMenu = [&] {
        for (const QString& name : bus.interface()->registeredServiceNames().value()) {
            if (!name.startsWith(u':') ||
                bus.interface()->servicePid(name).value() != uint(tarvel.processId()))
                continue;
            QDBusMessage call = QDBusMessage::createMethodCall(name, menuPath, menuInterface,
                                                               QStringLiteral("GetLayout"));
            call << 0 << 0 << QStringList();
            if (bus.call(call, QDBus::Block, 1000).type() == QDBusMessage::ReplyMessage) {
                service = name;
                return true;
            }
        }
        return false;
    };
    if (!tarvel.waitForStarted() || !waitFor(findMenu)) {
        std::fprintf(stderr, "%s exported no menu\n", qPrintable(program));
        return figures;
    }
    std::vector<std::unique_ptr<Host>> peers;
    for (int i = 0; i < hosts; ++i)
        peers.push_back(std::make_unique<Host>(i, service, figures.heard, pause));
    const double cpuBefore = threadCpuMillis(tarvel.processId());
    QElapsedTimer clock;
    clock.start();
    for (auto& peer : peers)
        peer->come();
    waitFor([] { return false; }, seconds * 1000);
    const double cpu = threadCpuMillis(tarvel.processId()) - cpuBefore;
    figures.cpuShare = cpu / double(clock.elapsed());
    for (auto& peer : peers)
        figures.visits += peer->visits();
    peers.clear();
    tarvel.terminate();
    tarvel.waitForFinished(5000);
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
    const int hosts =
        qEnvironmentVariableIsSet("TARVEL_HOSTS") ? qEnvironmentVariableIntValue("TARVEL_HOSTS") : 20;
    const int seconds = qEnvironmentVariableIsSet("TARVEL_SECONDS")
                            ? qEnvironmentVariableIntValue("TARVEL_SECONDS")
                            : 15;
    const int pause = qEnvironmentVariableIntValue("TARVEL_PAUSE_MS");
    std::vector<std::pair<QString, QString>> programs{
        {QStringLiteral("this build"), QStringLiteral(TARVEL_PROGRAM_PATH)}};
    if (qEnvironmentVariableIsSet("TARVEL_BASELINE"))
        programs.insert(programs.begin(),
                        {QStringLiteral("baseline"), qEnvironmentVariable("TARVEL_BASELINE")});
    std::printf("%d hosts coming, reading one level and going, away %d ms, for %d s\n", hosts,
                pause, seconds);
    std::printf("%-12s %12s %16s %14s\n", "", "CPU % core", "signals heard", "host visits");
    for (const auto& [label, program] : programs) {
        const Figures f = measure(program, hosts, seconds, pause);
        std::printf("%-12s %12.1f %16d %14d\n", qPrintable(label), f.cpuShare * 100, f.heard,
                    f.visits);
    }
    return 0;
}

#include "bench_menureaders.moc"
