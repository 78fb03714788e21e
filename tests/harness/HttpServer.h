#pragma once

#include <QByteArray>
#include <QMap>
#include <QTcpServer>
#include <QUrl>
#include <functional>

class QTcpSocket;

namespace tarvel::test {

/// An HTTP server on 127.0.0.1 for one test. Each path answers as the test tells it; an
/// unknown path gets a 404 page.
class HttpServer : public QObject
{
    Q_OBJECT
public:
    using Responder = std::function<void(QTcpSocket&)>;

    HttpServer();
    ~HttpServer() override;

    QUrl url(const QString& path) const;
    void on(const QString& path, Responder responder)
    {
        m_responders.insert(path, std::move(responder));
    }

    /// A complete answer with a length, then the connection is closed.
    static Responder answer(int status, const QByteArray& contentType, const QByteArray& body);
    /// Headers only, announcing `length` bytes that never come.
    static Responder announce(qint64 length);
    /// A body of `size` bytes without a length, ended by closing the connection.
    static Responder stream(qint64 size);
    /// Reads the request and never answers.
    static Responder silence();

    int requests = 0;
    QStringList paths;

private:
    void serve(QTcpSocket* socket);

    QTcpServer m_server;
    QMap<QString, Responder> m_responders;
};

/// `image` encoded in `format`.
QByteArray encodedImage(const QImage& image, const char* format = "PNG");

} // namespace tarvel::test
