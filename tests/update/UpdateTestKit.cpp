/*
 * Stands in for what an updater meets outside itself: a web server, a signing key, a feed and the
 * user. A test registers answers by path, and the server sends them from socket signals on the
 * test's own thread, so nothing is answered until the event loop runs. Signatures from the key
 * pair go into the feed text as base64. The scripted dialogs record what they are shown and hold
 * one callback until an answer is given.
 */
#include "UpdateTestKit.h"

#include <QFile>
#include <QHostAddress>
#include <openssl/evp.h>

namespace tarvel::test {

LoopbackServer::LoopbackServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackServer::incoming);
    // Port 0 lets the system pick a free port, which `url` reads back, so test programs running
    // side by side do not collide.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("the loopback server could not listen: %s", qPrintable(m_server.errorString()));
}

LoopbackServer::~LoopbackServer()
{
    // A held socket may have disconnected and deleted itself already, which is why the list keeps
    // guarded pointers and each is tested first.
    for (const QPointer<QTcpSocket>& socket : m_held)
        if (socket)
            socket->abort();
}

void LoopbackServer::serve(const QString& path, const QByteArray& body, int status,
                           const QByteArray& contentType)
{
    m_responses.insert(path, {body, status, contentType, false});
}

void LoopbackServer::silence(const QString& path)
{
    m_responses.insert(path, {{}, 0, {}, true});
}

QUrl LoopbackServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void LoopbackServer::incoming()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LoopbackServer::readRequest(QTcpSocket* socket)
{
    // A request can arrive in pieces, so the bytes gather in a socket property until the blank
    // line that ends the headers. The "answered" property keeps later bytes from being counted or
    // answered again.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
        return;
    socket->setProperty("answered", true);
    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    const QString path = line.size() >= 2 ? QString::fromLatin1(line.at(1)) : QString();
    // Counted before the lookup, so silent and unknown paths register as hits too.
    ++m_hits[path];
    const auto found = m_responses.constFind(path);
    if (found != m_responses.cend() && found->silent) {
        m_held.append(socket);
        return;
    }
    const Response response = found != m_responses.cend()
                                  ? *found
                                  : Response{"not found", 404, "text/plain", false};
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + response.body);
    // Closes only after the pending bytes are written, so the body is not cut off.
    socket->disconnectFromHost();
}

TestKeyPair::TestKeyPair() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"))
{
    if (!m_key)
        qFatal("no Ed25519 key could be made");
}

TestKeyPair::~TestKeyPair()
{
    EVP_PKEY_free(static_cast<EVP_PKEY*>(m_key));
}

QString TestKeyPair::publicKeyBase64() const
{
    unsigned char raw[32];
    size_t size = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY*>(m_key), raw, &size) != 1 || size != 32)
        qFatal("the public key could not be read");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), 32).toBase64());
}

QByteArray TestKeyPair::sign(const QByteArray& data) const
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    QByteArray signature(64, '\0');
    size_t size = 64;
    // The digest stays null because Ed25519 does its own hashing, and OpenSSL signs with it only
    // in one call over the whole data.
    if (!context || EVP_DigestSignInit(context, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(m_key)) != 1 ||
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) != 1)
        qFatal("signing failed");
    EVP_MD_CTX_free(context);
    return signature;
}

QByteArray feedDocument(const QList<FeedEntry>& items)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                 "<rss version=\"2.0\" xmlns:tarvel=\"https://tarvel.app/xmlns/update\">\n"
                                 "<channel>\n<title>Tarvel</title>\n");
    for (const FeedEntry& item : items) {
        xml += QStringLiteral("<item>\n<title>Tarvel %1</title>\n<tarvel:version>%1</tarvel:version>\n")
                   .arg(item.version.toHtmlEscaped());
        if (!item.notes.isEmpty())
            xml += QStringLiteral("<description><![CDATA[%1]]></description>\n").arg(item.notes);
        // Encoded as a URL first and then escaped for XML, so an & between query parts becomes
        // &amp; and the attribute stays well formed.
        xml += QStringLiteral("<enclosure url=\"%1\" type=\"application/gzip\"")
                   .arg(item.enclosure.toString(QUrl::FullyEncoded).toHtmlEscaped());
        if (item.length > 0)
            xml += QStringLiteral(" length=\"%1\"").arg(item.length);
        if (!item.signature.isEmpty())
            xml += QStringLiteral(" tarvel:edSignature=\"%1\"").arg(item.signature);
        xml += QStringLiteral("/>\n</item>\n");
    }
    xml += QStringLiteral("</channel>\n</rss>\n");
    return xml.toUtf8();
}

void ScriptedInterface::showUpdate(const update::Offer& offer, std::function<void(update::Choice)> answer)
{
    offers.append(offer);
    // Stored before the automatic answer, because `answer` takes the callback from here.
    m_pending = std::move(answer);
    if (autoAnswer)
        this->answer(*autoAnswer);
}

void ScriptedInterface::showMessage(MessageKind kind, const QString& title, const QString& text)
{
    messages.append({kind, title, text});
}

bool ScriptedInterface::openVerifiedUpdate(const QString& path)
{
    opened.append(path);
    QFile file(path);
    // Read now, so later changes to the file do not matter. A file that cannot be read adds an
    // empty entry, which keeps both lists in step.
    openedContents.append(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    return openSucceeds;
}

bool ScriptedInterface::answer(update::Choice choice)
{
    // Emptied before the call, so a callback that opens another dialog can store a new one here
    // without it being wiped afterwards.
    auto pending = std::move(m_pending);
    m_pending = nullptr;
    if (!pending)
        return false;
    pending(choice);
    return true;
}

} // namespace tarvel::test
