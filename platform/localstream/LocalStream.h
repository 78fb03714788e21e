#pragma once

#include "platform/Clock.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <optional>

class QSocketNotifier;

namespace tarvel {

/// A client connection to a Unix-domain stream socket, shaped like the network framework's
/// connection objects: it is started, reports its state through a handler, receives one
/// chunk per request and sends whole messages. Every callback comes from the event loop of
/// the thread that owns it, never from inside the call that caused it.
///
/// The peer is trusted only when the process listening on the socket belongs to this
/// process's user (SO_PEERCRED); any other peer fails the connection.
class LocalStream : public QObject
{
    Q_OBJECT
public:
    enum class State { setup, preparing, waiting, ready, failed, cancelled };
    using StateHandler = std::function<void(State state, const QString& error)>;
    /// `data` is valid only during the call.
    using ReceiveCompletion = std::function<void(QByteArrayView data, bool isComplete,
                                                 const std::optional<QString>& error)>;
    using SendCompletion = std::function<void(const std::optional<QString>& error)>;

    explicit LocalStream(QString path, QObject* parent = nullptr);
    ~LocalStream() override;

    void setStateHandler(StateHandler handler) { m_stateHandler = std::move(handler); }
    /// A listener may bind its socket file a moment before it listens, and refuses until
    /// then: tries again `attempts` times, the first after `firstDelay` and each wait twice
    /// the one before, before reporting the failure. Set before `start`.
    void retryRefused(Clock& clock, Duration firstDelay, int attempts);
    /// Connects in a later turn of the event loop.
    void start();
    /// Asks for the next chunk of at least one and at most `maximumLength` bytes. One
    /// request at a time; the completion also reports the end of the stream or an error.
    void receive(qsizetype maximumLength, ReceiveCompletion completion);
    /// Queues `content` to be written whole; sends made before the connection is ready go
    /// out once it is.
    void send(QByteArray content, SendCompletion completion);
    /// Closes the socket and drops every pending request; reports `cancelled` later.
    void cancel();

    State state() const { return m_state; }
    /// The error number of the failure reported, or 0.
    int error() const { return m_error; }
    QString path() const { return m_path; }

private:
    struct Outgoing
    {
        QByteArray bytes;
        qsizetype written = 0;
        SendCompletion completion;
    };

    void open();
    /// `description` replaces the error's own text when given.
    void fail(State state, int error, const QString& description = {});
    void becomeReady();
    void readable();
    void writable();
    void updateNotifiers();
    void closeSocket();
    void report(State state, const QString& error = {});

    QString m_path;
    State m_state = State::setup;
    int m_error = 0;
    StateHandler m_stateHandler;
    int m_fd = -1;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    qsizetype m_receiveLength = 0;
    ReceiveCompletion m_receive;
    QByteArray m_readBuffer;
    std::deque<Outgoing> m_outgoing;
    Clock* m_retryClock = nullptr;
    Duration m_retryDelay{};
    int m_retriesLeft = 0;
};

} // namespace tarvel
