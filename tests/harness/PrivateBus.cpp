/*
 * Writes a bus configuration into a temporary folder, starts dbus-daemon on it and puts the
 * address the daemon prints into DBUS_SESSION_BUS_ADDRESS for the whole process. A step that fails
 * returns early with m_address still empty, which is what isRunning() reports. The destructor ends
 * the daemon and waits for it.
 */
#include "PrivateBus.h"

#include <QFile>

namespace tarvel::test {

PrivateBus::PrivateBus(const QString& extraConfig)
{
    const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // The two-argument arg() fills both markers in one pass, so a percent sign in the folder's
    // path is not taken for %2.
    file.write(QStringLiteral(
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>%2</busconfig>\n")
                   .arg(m_folder.path(), extraConfig)
                   .toUtf8());
    file.close();
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                    QStringLiteral("--config-file=") + config});
    if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(5000)) {
        qWarning("dbus-daemon did not start");
        return;
    }
    m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    // Before any connection: libdbus reads the address once.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}

PrivateBus::~PrivateBus()
{
    m_daemon.terminate();
    m_daemon.waitForFinished();
}

} // namespace tarvel::test
