#include "LocalStream.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace tarvel {

namespace {
QString describe(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

LocalStream::LocalStream(QString path, QObject* parent) : QObject(parent), m_path(std::move(path))
{
}

LocalStream::~LocalStream()
{
    closeSocket();
}

// Keeps a pointer to the clock, which must therefore still exist when open() schedules a retry.
void LocalStream::retryRefused(Clock& clock, Duration firstDelay, int attempts)
{
    m_retryClock = &clock;
    m_retryDelay = firstDelay;
    m_retriesLeft = attempts;
}

void LocalStream::start()
{
    if (m_state != State::setup)
        return;
    m_state = State::preparing;
    QMetaObject::invokeMethod(this, &LocalStream::open, Qt::QueuedConnection);
}

void LocalStream::open()
{
    if (m_state != State::preparing)
        return;
    const QByteArray encoded = QFile::encodeName(m_path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof(address.sun_path)) {
        fail(State::failed, ENAMETOOLONG);
        return;
    }
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));

    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        fail(State::failed, errno);
        return;
    }
    int result;
    do {
        result = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        const int error = errno;
        if (error == ECONNREFUSED && m_retriesLeft > 0 && m_retryClock) {
            --m_retriesLeft;
            closeSocket();
            const Duration delay = std::exchange(m_retryDelay, m_retryDelay * 2);
            m_retryClock->runAfter(delay, [self = QPointer<LocalStream>(this)] {
                if (self)
                    self->open(); // does nothing once cancelled
            });
            return;
        }
        // A listener whose backlog is full cannot take us yet: the framework's "waiting".
        fail(error == EAGAIN ? State::waiting : State::failed, error);
        return;
    }
    becomeReady();
}

void LocalStream::becomeReady()
{
    // A socket file in our folder is not proof of who is listening on it: only a peer of
    // our own user may send us data or receive our commands.
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (::getsockopt(m_fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        fail(State::failed, errno);
        return;
    }
    if (peer.uid != ::geteuid()) {
        fail(State::failed, 0, QStringLiteral("The socket belongs to another user"));
        return;
    }
    m_readNotifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
    m_writeNotifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Write, this);
    QObject::connect(m_readNotifier, &QSocketNotifier::activated, this, &LocalStream::readable);
    QObject::connect(m_writeNotifier, &QSocketNotifier::activated, this, &LocalStream::writable);
    m_state = State::ready;
    updateNotifiers();
    report(State::ready);
}

void LocalStream::fail(State state, int error, const QString& description)
{
    closeSocket();
    m_state = state;
    m_error = error;
    m_receive = nullptr;
    m_outgoing.clear();
    report(state, description.isEmpty() ? describe(error) : description);
}

void LocalStream::receive(qsizetype maximumLength, ReceiveCompletion completion)
{
    if (m_state == State::cancelled || m_state == State::failed || m_state == State::waiting)
        return;
    // A length of zero would make read() return 0, which readable() takes for the end of the
    // stream.
    m_receiveLength = std::max<qsizetype>(1, maximumLength);
    // Replaces a request still pending, whose completion is then not called.
    m_receive = std::move(completion);
    updateNotifiers();
}

void LocalStream::readable()
{
    if (!m_receive || m_fd < 0)
        return updateNotifiers();
    // The buffer grows but never shrinks, so repeated requests reuse it.
    if (m_readBuffer.size() < m_receiveLength)
        m_readBuffer.resize(m_receiveLength);
    ssize_t n;
    do {
        n = ::read(m_fd, m_readBuffer.data(), size_t(m_receiveLength));
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    // Read now, before updateNotifiers() can change errno. It has meaning only when n is negative.
    const int error = errno;
    // One request, one completion: the handler asks again if it wants more.
    ReceiveCompletion completion = std::exchange(m_receive, nullptr);
    // With no request pending this switches reading off, so unread data waits in the socket
    // instead of waking the loop again and again. A receive() inside the completion switches it
    // back on.
    updateNotifiers();
    if (n > 0)
        completion(QByteArrayView(m_readBuffer.constData(), qsizetype(n)), false, std::nullopt);
    else if (n == 0)
        completion({}, true, std::nullopt);
    else
        completion({}, false, describe(error));
}

void LocalStream::send(QByteArray content, SendCompletion completion)
{
    if (m_state == State::cancelled || m_state == State::failed || m_state == State::waiting)
        return;
    m_outgoing.push_back({std::move(content), 0, std::move(completion)});
    updateNotifiers();
}

// Sends queued messages in order until the socket takes no more. A completion may destroy this
// stream, so self is checked after each one before any member is touched.
void LocalStream::writable()
{
    QPointer<LocalStream> self(this);
    while (!m_outgoing.empty() && m_fd >= 0) {
        Outgoing& front = m_outgoing.front();
        ssize_t n;
        do {
            // MSG_NOSIGNAL: a peer that has gone must give EPIPE, not kill the process.
            n = ::send(m_fd, front.bytes.constData() + front.written,
                       size_t(front.bytes.size() - front.written), MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n < 0) {
            // The stream is broken: every queued message fails; the receive side reports
            // the end of the stream on its own.
            const QString error = describe(errno);
            // Emptying the queue first keeps the loop below apart from whatever the completions do
            // to m_outgoing, such as sending again or cancelling.
            std::deque<Outgoing> failed = std::exchange(m_outgoing, {});
            updateNotifiers();
            for (Outgoing& message : failed) {
                if (message.completion)
                    message.completion(error);
                if (!self)
                    return;
            }
            return;
        }
        // A short write keeps the message at the front. If 4096 of 10000 bytes are taken, the next
        // activation continues at byte 4096.
        front.written += qsizetype(n);
        if (front.written < front.bytes.size())
            break;
        // Moved out and popped before the call, because the completion may change the queue and
        // front would then dangle.
        SendCompletion completion = std::move(front.completion);
        m_outgoing.pop_front();
        if (completion) {
            completion(std::nullopt);
            if (!self)
                return;
        }
    }
    updateNotifiers();
}

// Works from every other state, including failed and before start(). Completions of pending
// requests are dropped, not called. The report is queued with this object as its context, so
// destroying the stream first discards it.
void LocalStream::cancel()
{
    if (m_state == State::cancelled)
        return;
    closeSocket();
    m_state = State::cancelled;
    m_receive = nullptr;
    m_outgoing.clear();
    QMetaObject::invokeMethod(
        this, [this] { report(State::cancelled); }, Qt::QueuedConnection);
}

// Before the connection is ready both pointers are null, so receive() and send() may call this at
// any time; becomeReady() calls it again once the notifiers exist.
void LocalStream::updateNotifiers()
{
    if (m_readNotifier)
        m_readNotifier->setEnabled(m_state == State::ready && bool(m_receive));
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(m_state == State::ready && !m_outgoing.empty());
}

void LocalStream::closeSocket()
{
    // The notifiers may be the ones whose signal is running: disable now, delete later.
    for (QSocketNotifier** notifier : {&m_readNotifier, &m_writeNotifier}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        // Makes a second call harmless: the destructor often follows a fail() or cancel() that has
        // already closed the descriptor. It also ends the loop in writable().
        m_fd = -1;
    }
}

void LocalStream::report(State state, const QString& error)
{
    if (m_stateHandler)
        m_stateHandler(state, error);
}

} // namespace tarvel
