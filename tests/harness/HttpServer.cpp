/*
 * Plays a small HTTP server from the test's own event loop, which must run for anything to be
 * accepted or read. Each connection's bytes go to `serve`, which gathers them up to the end of the
 * headers, records the path and hands the socket to the responder registered for it. The static
 * functions build such responders, from complete answers to ones that leave the client waiting.
 */
#include "HttpServer.h"

#include <QBuffer>
#include <QImage>
#include <QTcpSocket>

namespace tarvel::test {

HttpServer::HttpServer()
{
    // Port 0 lets the system pick a free port, which `url` reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        }
    });
}

HttpServer::~HttpServer() = default;

QUrl HttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void HttpServer::serve(QTcpSocket* socket)
{
    // One request per connection: whatever follows the first is read and dropped.
    if (socket->property("served").toBool()) {
        socket->readAll();
        return;
    }
    // A request may arrive in pieces, so the bytes so far are kept on the socket until the empty
    // line that ends the headers.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n"))
        return;
    socket->setProperty("served", true);
    // "GET /a.png?x=1 HTTP/1.1" gives "/a.png?x=1": the query is part of the path that must match.
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    const QString path = words.size() >= 2 ? QString::fromLatin1(words.at(1)) : QString();
    ++requests;
    paths.append(path);
    const Responder responder =
        m_responders.value(path, answer(404, "text/html", "<html><body>Not Found</body></html>"));
    responder(*socket);
}

HttpServer::Responder HttpServer::answer(int status, const QByteArray& contentType,
                                         const QByteArray& body)
{
    return [=](QTcpSocket& socket) {
        socket.write("HTTP/1.1 " + QByteArray::number(status) + " Whatever\r\nContent-Type: " +
                     contentType + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                     "\r\nConnection: close\r\n\r\n");
        socket.write(body);
        // Closes only after the bytes still buffered have been written.
        socket.disconnectFromHost();
    };
}

HttpServer::Responder HttpServer::announce(qint64 length)
{
    return [=](QTcpSocket& socket) {
        socket.write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                     QByteArray::number(length) + "\r\n\r\n");
        socket.flush();
    };
}

HttpServer::Responder HttpServer::stream(qint64 size)
{
    return [=](QTcpSocket& socket) {
        socket.write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n");
        const QByteArray chunk(64 * 1024, 'x');
        // Sends whole chunks, so the size is rounded up: 100000 becomes two chunks, 131072 bytes.
        for (qint64 sent = 0; sent < size && socket.state() == QAbstractSocket::ConnectedState;
             sent += chunk.size())
            socket.write(chunk);
        socket.disconnectFromHost();
    };
}

HttpServer::Responder HttpServer::silence()
{
    return [](QTcpSocket&) {};
}

QByteArray encodedImage(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The bytes stay empty when Qt cannot write the format.
    image.save(&buffer, format);
    return bytes;
}

} // namespace tarvel::test
