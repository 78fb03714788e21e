#pragma once

#include <QByteArray>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTest>
#include <memory>

namespace tarvel::test {

/// The loader's end of a bridge connection: a local server listening on a socket file,
/// holding the connection it accepted.
class Peer
{
public:
    explicit Peer(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        m_server.listen(path);
    }

    bool isListening() const { return m_server.isListening(); }

    /// Waits for the bridge to connect.
    bool accept()
    {
        if (!m_socket) {
            if (!QTest::qWaitFor([&] { return m_server.hasPendingConnections(); }, 5000))
                return false;
            m_socket.reset(m_server.nextPendingConnection());
            m_socket->setParent(nullptr);
        }
        return true;
    }

    /// The next line the bridge sent, with its line feed; empty on timeout.
    QByteArray readLine()
    {
        if (!accept() || !QTest::qWaitFor([&] { return received().contains('\n'); }, 5000))
            return {};
        const qsizetype end = m_received.indexOf('\n') + 1;
        const QByteArray line = m_received.left(end);
        m_received.remove(0, end);
        return line;
    }

    /// Everything received and not yet read as a line.
    QByteArray received()
    {
        if (m_socket)
            m_received += m_socket->readAll();
        return m_received;
    }

    void write(const QByteArray& bytes)
    {
        if (!accept())
            return;
        m_socket->write(bytes);
        m_socket->flush();
    }

    /// Ends the stream, as a loader does when its window closes.
    void close()
    {
        if (m_socket) {
            m_socket->flush();
            m_socket->disconnectFromServer();
        }
        m_server.close();
    }

    QLocalSocket* socket() const { return m_socket.get(); }

private:
    QLocalServer m_server;
    std::unique_ptr<QLocalSocket> m_socket;
    QByteArray m_received;
};

} // namespace tarvel::test
