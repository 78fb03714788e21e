#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace tarvel::test {

/// A session bus of the test's own, with no service folders: it starts nothing when a name
/// nobody owns is called (dbus-run-session's bus would start the desktop's real services),
/// and admits everyone to everything. Made before any connection, it becomes the process's
/// session bus.
class PrivateBus
{
public:
    /// `extraConfig` goes into the bus's configuration as it is, e.g. a message size limit.
    explicit PrivateBus(const QString& extraConfig = {});
    ~PrivateBus();

    bool isRunning() const { return !m_address.isEmpty(); }

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
};

} // namespace tarvel::test
