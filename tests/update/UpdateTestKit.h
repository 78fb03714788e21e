#pragma once

#include "platform/update/UserInterface.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <optional>

namespace tarvel::test {

/// A small HTTP/1.1 server on 127.0.0.1 that answers each path with what the test set, or,
/// for a silent path, reads the request and never answers.
class LoopbackServer final : public QObject {
    Q_OBJECT
public:
    LoopbackServer();
    ~LoopbackServer() override;

    void serve(const QString& path, const QByteArray& body, int status = 200,
               const QByteArray& contentType = "application/octet-stream");
    void silence(const QString& path);
    QUrl url(const QString& path) const;
    /// Requests received for `path` so far.
    int hits(const QString& path) const { return m_hits.value(path); }

private:
    void incoming();
    void readRequest(QTcpSocket* socket);

    struct Response {
        QByteArray body;
        int status = 200;
        QByteArray contentType;
        bool silent = false;
    };
    QTcpServer m_server;
    QHash<QString, Response> m_responses;
    QHash<QString, int> m_hits;
    QList<QPointer<QTcpSocket>> m_held;
};

/// An Ed25519 key pair made for one test; the private half never leaves memory.
class TestKeyPair {
public:
    TestKeyPair();
    ~TestKeyPair();
    TestKeyPair(const TestKeyPair&) = delete;
    TestKeyPair& operator=(const TestKeyPair&) = delete;

    QString publicKeyBase64() const;
    QByteArray sign(const QByteArray& data) const;
    QString signBase64(const QByteArray& data) const { return QString::fromLatin1(sign(data).toBase64()); }

private:
    void* m_key; // EVP_PKEY
};

/// One item of a feed made by `feedDocument`.
struct FeedEntry {
    QString version;
    QUrl enclosure;
    QString signature; ///< base64; empty leaves the attribute out
    QString notes = QStringLiteral("Fixes and improvements.");
    qint64 length = 0;
};

QByteArray feedDocument(const QList<FeedEntry>& items);

/// The updater's dialogs, answered by script.
class ScriptedInterface final : public update::UserInterface {
public:
    struct Message {
        MessageKind kind;
        QString title;
        QString text;
    };

    bool applicationInFocus() const override { return inFocus; }
    void showUpdate(const update::Offer& offer, std::function<void(update::Choice)> answer) override;
    void showMessage(MessageKind kind, const QString& title, const QString& text) override;
    bool openVerifiedUpdate(const QString& path) override;

    /// Answers the dialog that is open; false when none is.
    bool answer(update::Choice choice);

    bool inFocus = true;
    /// When set, every dialog is answered with it as soon as it is shown.
    std::optional<update::Choice> autoAnswer;
    bool openSucceeds = true;

    QList<update::Offer> offers;
    QList<Message> messages;
    QStringList opened;
    QList<QByteArray> openedContents; ///< the bytes of each file at the moment it was handed on

private:
    std::function<void(update::Choice)> m_pending;
};

} // namespace tarvel::test
